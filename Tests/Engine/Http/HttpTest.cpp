// Requests through a real HTTP server on loopback: what goes out, what comes back, and the
// answers that never come.
#include "Engine/Http/Http.h"

#include "Engine/Core/Threads.h"
#include "Fakes/WaitUntil.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// One request as the server received it. The flag is needed because a missing Content-Type header
// and an empty one both read as an empty string. The handler fills the fields by position, so
// their order matters.
struct FSeen {
    std::string Method, Path, Body, ContentType, ContentLength;
    bool bHasContentType = false;
};

// Answers every path with the status and body the path asks for ("/status/404"), records what
// it got, and holds "/hold" answers until released.
class FEchoServer {
public:
    FEchoServer()
    {
        const auto Handler = [this](const httplib::Request& Req, httplib::Response& Res) {
            {
                // Handlers run on the server's threads while the test reads from its own, so Seen
                // and bReleased are touched only under this lock.
                std::unique_lock Lock(Mutex);
                Seen.push_back({Req.method, Req.path, Req.body, Req.get_header_value("Content-Type"),
                                Req.get_header_value("Content-Length"), Req.has_header("Content-Type")});
                if (Req.path == "/hold") {
                    // Waiting gives up the lock, so other requests are still recorded and answered
                    // meanwhile. The limit ends a hold nobody releases, and after a release it
                    // returns at once.
                    Released.wait_for(Lock, 60s, [this] { return bReleased; });
                }
            }
            if (Req.path == "/cut") {
                // Announces a body and ends the connection before any of it.
                Res.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
                return;
            }
            // rfind from position 0 tests for the prefix only. For "/status/404", substr(8) leaves
            // "404"; other paths answer 200.
            const int Status = Req.path.rfind("/status/", 0) == 0 ? std::stoi(Req.path.substr(8)) : 200;
            Res.status = Status;
            // A 204 answer carries no body in HTTP.
            if (Status != 204) {
                Res.set_content("answer to " + Req.method + " " + Req.path, "text/plain");
            }
        };
        Server.Get(".*", Handler);
        Server.Post(".*", Handler);
        Server.Put(".*", Handler);
        Server.set_keep_alive_max_count(1);   // no idle connection holds up the stop
        // The system picks a free port, so servers can run side by side. Port is set before the
        // thread starts.
        Port = Server.bind_to_any_port("127.0.0.1");
        Thread = std::thread([this] { Server.listen_after_bind(); });
        // A stop before the loop runs would be missed by it.
        QivTest::WaitUntil([this] { return Server.is_running(); }, 60s);
    }

    ~FEchoServer()
    {
        // Held handlers are let go first; otherwise the join could wait for them until their own
        // limit runs out. The join must come before the members are destroyed, since handlers use
        // the mutex, the condition and the list.
        Release();
        Server.stop();
        Thread.join();
    }

    void Release()
    {
        std::lock_guard Lock(Mutex);
        bReleased = true;
        Released.notify_all();
    }

    // Returns a copy taken under the lock, because handlers may append while the caller reads.
    std::vector<FSeen> Requests()
    {
        std::lock_guard Lock(Mutex);
        return Seen;
    }

    std::string Url(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(Port) + Path; }

    int Port = 0;

private:
    httplib::Server Server;
    std::thread Thread;
    std::mutex Mutex;
    std::condition_variable Released;
    bool bReleased = false;
    std::vector<FSeen> Seen;
};

// What a completion handed over, and the thread it ran on. Code starts at -1 to stay apart from 0,
// which means that no answer came.
struct FResult {
    int32_t Code = -1;
    std::string Body;
    std::thread::id Thread;
};

// Gives each test its own server and owner, so the request list starts empty and tests can count
// on exact sizes. Send starts a request and returns an empty slot; PumpUntil runs the completions
// that fill it.
class HttpTest : public testing::Test {
protected:
    // Sends the request; the returned slot fills when the completion has run on this thread.
    std::shared_ptr<std::optional<FResult>> Send(Engine::Http::FRequest Request, std::shared_ptr<int> By = nullptr)
    {
        auto Slot = std::make_shared<std::optional<FResult>>();
        // The completion holds the slot by value, so it has valid memory to write to even if the
        // test has let go of its own pointer. Requests sent without an owner use the fixture's,
        // which lives for the whole test.
        Engine::Http::Send(std::move(Request), By ? By : Owner, [Slot](int32_t Code, std::string Body) {
            *Slot = FResult{Code, std::move(Body), std::this_thread::get_id()};
        });
        return Slot;
    }

    // Pumps the game-thread tasks, as the frame loop does, until Done holds.
    static bool PumpUntil(const std::function<bool()>& Done)
    {
        // Pumps before each check, because a completion can run only inside PumpGameThread;
        // waiting without pumping would never see a slot fill.
        return QivTest::WaitUntil([&] {
            Engine::GameThreadTasks().PumpGameThread();
            return Done();
        }, 60s);
    }

    static Engine::Http::FRequest Request(std::string Verb, std::string Url, std::string Body = {},
                                          std::string ContentType = {}, double Timeout = 8.0)
    {
        return {std::move(Verb), std::move(Url), std::move(Body), std::move(ContentType), Timeout};
    }

    FEchoServer Server;
    // Declared after Server and so destroyed before it: the default owner is already gone when the
    // server's destructor releases held answers.
    std::shared_ptr<int> Owner = std::make_shared<int>(0);
};

TEST_F(HttpTest, SendsVerbBodyAndTypeAsGivenAndHandsBackCodeAndBody)
{
    // The percent sign and slashes in the first POST body must arrive untouched, and error
    // statuses count as answers with their own code and body.
    const struct {
        const char* Verb;
        const char* Path;
        const char* Body;
        const char* ContentType;
        int32_t Code;
    } Cases[] = {
        {"GET", "/product", "", "", 200},
        {"POST", "/clips/1/open", "source:///video/A%20B", "text/plain", 200},
        {"PUT", "/status/204", "{\"value\":3}", "application/json", 204},
        {"POST", "/columns/add", "", "text/plain", 200},
        {"POST", "/status/500", "", "", 500},
        {"GET", "/status/404", "", "", 404},
    };
    for (const auto& C : Cases) {
        const auto Slot = Send(Request(C.Verb, Server.Url(C.Path), C.Body, C.ContentType));
        ASSERT_TRUE(PumpUntil([&] { return Slot->has_value(); })) << C.Path;
        EXPECT_EQ((*Slot)->Code, C.Code) << C.Path;
        if (C.Code != 204) {
            EXPECT_EQ((*Slot)->Body, std::string("answer to ") + C.Verb + " " + C.Path);
        }
        EXPECT_EQ((*Slot)->Thread, std::this_thread::get_id()) << "completions run where the tasks are pumped";

        // Each case is finished before the next is sent, so the last recorded request belongs to
        // this one.
        const FSeen Seen = Server.Requests().back();
        EXPECT_EQ(Seen.Method, C.Verb);
        EXPECT_EQ(Seen.Path, C.Path);
        EXPECT_EQ(Seen.Body, C.Body);
        EXPECT_EQ(Seen.ContentType, C.ContentType) << C.Path;
        // Tests the first character of the type: where the case gives none, the header must be
        // absent, not merely empty.
        EXPECT_EQ(Seen.bHasContentType, *C.ContentType != 0) << "no type invented: " << C.Path;
        // A POST without a body must still announce a length of "0".
        if (std::string(C.Verb) != "GET") {
            EXPECT_EQ(Seen.ContentLength, std::to_string(std::strlen(C.Body))) << C.Path;
        }
    }
}

TEST_F(HttpTest, NoAnswerIsCodeZeroWithAnEmptyBody)
{
    // A port with nobody listening: a server that has stopped.
    std::string DeadUrl;
    {
        // The server is destroyed at the end of the block, which closes its port, while the URL
        // stays usable for the refused request.
        FEchoServer Gone;
        DeadUrl = Gone.Url("/product");
    }
    const auto Refused = Send(Request("GET", DeadUrl));
    // The server holds this answer far longer than the short timeout, so the client has to give up
    // by itself.
    const auto TimedOut = Send(Request("GET", Server.Url("/hold"), {}, {}, 0.3));
    const auto Cut = Send(Request("GET", Server.Url("/cut")));
    // A URL that is not HTTP must end like the other failures, without handing back the contents
    // of a file.
    const auto NotHttp = Send(Request("GET", "file:///etc/passwd"));
    // Slot points to a shared pointer to an optional, so two dereferences reach the optional and
    // the arrow reaches the result.
    for (const auto* Slot : {&Refused, &TimedOut, &Cut, &NotHttp}) {
        ASSERT_TRUE(PumpUntil([&] { return (*Slot)->has_value(); }));
        EXPECT_EQ((**Slot)->Code, 0);
        EXPECT_EQ((**Slot)->Body, "");
    }
}

// A held answer delays no other request, and completions wait for the pump.
TEST_F(HttpTest, RequestsRunSideBySide)
{
    const auto Held = Send(Request("GET", Server.Url("/hold")));
    const auto Quick = Send(Request("GET", Server.Url("/quick")));
    // Both requests arrive while the first is still held. A client that sent them one after the
    // other would never get the count to 2.
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Server.Requests().size() == 2; }, 60s));
    EXPECT_FALSE(Quick->has_value());   // nothing runs before the game thread pumps
    ASSERT_TRUE(PumpUntil([&] { return Quick->has_value(); }));
    EXPECT_FALSE(Held->has_value());
    Server.Release();
    ASSERT_TRUE(PumpUntil([&] { return Held->has_value(); }));
    EXPECT_EQ((*Held)->Code, 200);
}

TEST_F(HttpTest, ARequestWhoseOwnerIsGoneCompletesSilently)
{
    auto Gone = std::make_shared<int>(1);
    const auto Dropped = Send(Request("GET", Server.Url("/a")), Gone);
    // Waits until the server has the request, so the owner goes away while it is under way and not
    // before it was sent.
    ASSERT_TRUE(QivTest::WaitUntil([&] { return Server.Requests().size() == 1; }, 60s));
    Gone.reset();
    // A second round trip gives the first answer time to come back. The extra pump below runs
    // whatever was queued in the meantime, so an empty slot means the completion was dropped, not
    // just late.
    const auto Later = Send(Request("GET", Server.Url("/b")));
    ASSERT_TRUE(PumpUntil([&] { return Later->has_value(); }));
    Engine::GameThreadTasks().PumpGameThread();
    EXPECT_FALSE(Dropped->has_value());
}

// Encoding works on UTF-8 bytes, so one letter can become two escapes: "Ö" gives "%C3%96". A space
// becomes "%20", and '+' is escaped as "%2B" so that it survives decoding as a plus.
TEST(HttpUrl, EncodesEveryByteButTheUnreservedOnesAndDecodesBack)
{
    const struct {
        const char* Text;
        const char* Encoded;
    } Cases[] = {
        {"V-YO Rudodidu", "V-YO%20Rudodidu"},
        {"V-YÖ", "V-Y%C3%96"},
        {"a_b.c~d", "a_b.c~d"},
        {"/?#&=+%", "%2F%3F%23%26%3D%2B%25"},
        {"", ""},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Engine::Http::UrlEncode(C.Text), C.Encoded);
        EXPECT_EQ(Engine::Http::UrlDecode(C.Encoded), C.Text);
    }
    // Malformed escapes stay as they are: no digits, one digit, or digits that are not
    // hexadecimal. Decoding carries on after them, so "%41" still becomes 'A'.
    EXPECT_EQ(Engine::Http::UrlDecode("100%"), "100%");
    EXPECT_EQ(Engine::Http::UrlDecode("%4"), "%4");
    EXPECT_EQ(Engine::Http::UrlDecode("%zz%41"), "%zzA");
}

} // namespace
