/*
 * Carries HTTP requests from the calling threads to one worker thread that runs libcurl, and sends
 * the results on to the game thread. A request is queued under a mutex and the worker is woken;
 * the worker gives it an easy handle, adds that to the multi handle and drives it until curl
 * reports it done. The status code and body then leave in a task on the game thread's queue, and
 * the curl objects are freed. The threads share the incoming queue and the stop flag under the
 * mutex; the list of running transfers belongs to the worker until it is joined.
 */
#include "Engine/Http/Http.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Threads.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace Engine::Http {

namespace {

constexpr FLogCategory LogHttp{"LogHttp"};

// One request from Send until its completion is posted. It has no destructor: Release frees Easy
// and Headers. It may be moved only until Start hands its address to curl.
struct FTransfer {
    FRequest Request;
    std::weak_ptr<const void> Owner;
    FCompletion Completion;
    CURL* Easy = nullptr;
    curl_slist* Headers = nullptr;
    std::string Response;
};

size_t AppendBody(char* Data, size_t Size, size_t Count, void* User)
{
    std::string& Response = static_cast<FTransfer*>(User)->Response;
    const size_t Bytes = Size * Count;
    // A body of exactly 67,108,864 bytes passes. One byte more fails the transfer, and Finish then
    // reports code 0.
    if (Response.size() + Bytes > MaxResponseBytes) {
        return 0;   // curl ends the transfer with a write error
    }
    Response.append(Data, Bytes);
    return Bytes;
}

// The worker thread and its multi handle; made on the first Send, stopped at exit without
// running the completions still due.
class FClient {
public:
    FClient()
    {
        GameThreadTasks();   // made first, so it outlives this client at exit
        curl_global_init(CURL_GLOBAL_DEFAULT);
        Multi = curl_multi_init();
        // Started last, because Run uses Multi at once.
        Worker = std::thread([this] { Run(); });
    }

    ~FClient()
    {
        {
            std::lock_guard Lock(Mutex);
            bStopping = true;
        }
        // Cuts the worker's poll short, which could otherwise sleep for up to a second before
        // bStopping is seen.
        curl_multi_wakeup(Multi);
        Worker.join();
        // After the join no other thread touches Active. Transfers still in Incoming have no curl
        // handle yet, so they need no release.
        for (FTransfer& T : Active) {
            curl_multi_remove_handle(Multi, T.Easy);
            Release(T);
        }
        curl_multi_cleanup(Multi);
    }

    void Add(FTransfer Transfer)
    {
        {
            std::lock_guard Lock(Mutex);
            Incoming.push_back(std::move(Transfer));
        }
        // A wakeup sent while the worker is not polling makes its next poll return at once, so a
        // request queued just after the swap does not wait.
        curl_multi_wakeup(Multi);
    }

private:
    void Run()
    {
        for (;;) {
            std::deque<FTransfer> Taken;
            {
                std::lock_guard Lock(Mutex);
                if (bStopping) {
                    return;
                }
                // The swap keeps the lock short: Start runs without it and does not hold up Add.
                Taken.swap(Incoming);
            }
            for (FTransfer& T : Taken) {
                Start(std::move(T));
            }
            int Running = 0;
            curl_multi_perform(Multi, &Running);
            int Left = 0;
            while (CURLMsg* Message = curl_multi_info_read(Multi, &Left)) {
                if (Message->msg == CURLMSG_DONE) {
                    // Handle and result go by value, since Message is no longer valid once Finish
                    // removes the handle.
                    Finish(Message->easy_handle, Message->data.result);
                }
            }
            curl_multi_poll(Multi, nullptr, 0, 1000, nullptr);
        }
    }

    void Start(FTransfer&& Transfer)
    {
        // Stored in the list before it is set up, because curl is given pointers to T and to its
        // body.
        Active.push_back(std::move(Transfer));
        FTransfer& T = Active.back();
        T.Easy = curl_easy_init();
        if (!T.Easy) {
            Complete(T, 0);
            Active.pop_back();
            return;
        }
        const FRequest& R = T.Request;
        curl_easy_setopt(T.Easy, CURLOPT_URL, R.Url.c_str());
        curl_easy_setopt(T.Easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(T.Easy, CURLOPT_PROXY, "");
        curl_easy_setopt(T.Easy, CURLOPT_NOSIGNAL, 1L);
        // NaN and infinity give 8 seconds. The lower bound matters because curl takes 0 as no
        // timeout: 0 becomes 0.001 s, which is 1 ms.
        const double Timeout = std::isfinite(R.TimeoutSeconds) ? std::clamp(R.TimeoutSeconds, 0.001, 3600.0) : 8.0;
        curl_easy_setopt(T.Easy, CURLOPT_TIMEOUT_MS, long(std::lround(Timeout * 1000.0)));
        curl_easy_setopt(T.Easy, CURLOPT_WRITEFUNCTION, &AppendBody);
        curl_easy_setopt(T.Easy, CURLOPT_WRITEDATA, &T);
        curl_easy_setopt(T.Easy, CURLOPT_PRIVATE, &T);
        if (R.Verb == "GET") {
            curl_easy_setopt(T.Easy, CURLOPT_HTTPGET, 1L);
        } else {
            // The content goes as given, with its length; an empty one sends "Content-Length: 0".
            curl_easy_setopt(T.Easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(R.Body.size()));
            // curl does not copy the body, so R.Body must stay unchanged until the handle is gone.
            // The size set above lets the body contain zero bytes.
            curl_easy_setopt(T.Easy, CURLOPT_POSTFIELDS, R.Body.c_str());
            if (R.Verb != "POST") {
                // The options above already make this a POST; only the method word is replaced, so
                // a PUT sends its body the same way.
                curl_easy_setopt(T.Easy, CURLOPT_CUSTOMREQUEST, R.Verb.c_str());
            }
        }
        // Without a content type none is sent (curl would add a form type to a POST).
        const std::string ContentType = "Content-Type:" + (R.ContentType.empty() ? std::string() : " " + R.ContentType);
        T.Headers = curl_slist_append(T.Headers, ContentType.c_str());
        // Without this line curl may add "Expect: 100-continue" for a larger body and wait for the
        // server's go-ahead.
        T.Headers = curl_slist_append(T.Headers, "Expect:");
        curl_easy_setopt(T.Easy, CURLOPT_HTTPHEADER, T.Headers);
        if (curl_multi_add_handle(Multi, T.Easy) != CURLM_OK) {
            Complete(T, 0);
            Release(T);
            Active.pop_back();
        }
    }

    void Finish(CURL* Easy, CURLcode Result)
    {
        FTransfer* T = nullptr;
        curl_easy_getinfo(Easy, CURLINFO_PRIVATE, &T);
        long Code = 0;
        // An HTTP error status is still a finished transfer: a 404 reaches the completion as 404
        // with its body.
        if (Result == CURLE_OK) {
            curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &Code);
        } else {
            ENGINE_LOG(LogHttp, Log, "%s %s: %s", T->Request.Verb.c_str(), T->Request.Url.c_str(),
                       curl_easy_strerror(Result));
            T->Response.clear();
        }
        // The handle must leave the multi handle before it is cleaned up, and the list entry goes
        // last because T points into it.
        curl_multi_remove_handle(Multi, Easy);
        Complete(*T, int32_t(Code));
        Release(*T);
        for (auto It = Active.begin(); It != Active.end(); ++It) {
            if (&*It == T) {
                Active.erase(It);
                break;
            }
        }
    }

    static void Complete(FTransfer& T, int32_t Code)
    {
        if (!T.Completion) {
            return;
        }
        // The fields are moved out, so a transfer can complete once. The captured Owner is weak
        // and does not keep the object alive while the task waits.
        GameThreadTasks().Post([Owner = std::move(T.Owner), Completion = std::move(T.Completion), Code,
                                Body = std::move(T.Response)]() mutable {
            if (!Owner.expired()) {
                Completion(Code, std::move(Body));
            }
        });
    }

    static void Release(FTransfer& T)
    {
        if (T.Easy) {
            // The handle goes first, as it still points to the header list.
            curl_easy_cleanup(T.Easy);
            T.Easy = nullptr;
        }
        curl_slist_free_all(T.Headers);
        T.Headers = nullptr;
    }

    // Guards Incoming and bStopping.
    std::mutex Mutex;
    std::deque<FTransfer> Incoming;
    bool bStopping = false;
    CURLM* Multi = nullptr;
    std::list<FTransfer> Active;   // stable addresses: curl holds pointers into them
    std::thread Worker;
};

FClient& Client()
{
    static FClient Instance;
    return Instance;
}

} // namespace

void Send(FRequest Request, std::weak_ptr<const void> Owner, FCompletion Completion)
{
    FTransfer Transfer;
    Transfer.Request = std::move(Request);
    Transfer.Owner = std::move(Owner);
    Transfer.Completion = std::move(Completion);
    Client().Add(std::move(Transfer));
}

std::string UrlEncode(std::string_view Text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string Out;
    Out.reserve(Text.size());
    for (const char C : Text) {
        const unsigned char B = static_cast<unsigned char>(C);
        if ((B >= 'A' && B <= 'Z') || (B >= 'a' && B <= 'z') || (B >= '0' && B <= '9') || B == '-' || B == '_' ||
            B == '.' || B == '~') {
            Out += C;
        } else {
            Out += '%';
            // The unsigned B keeps the shift within the table: the bytes C3 A9 become "%C3%A9".
            Out += Hex[B >> 4];
            Out += Hex[B & 15];
        }
    }
    return Out;
}

std::string UrlDecode(std::string_view Text)
{
    std::string Out;
    Out.reserve(Text.size());
    for (size_t I = 0; I < Text.size(); ++I) {
        unsigned Byte = 0;
        const char* Digits = Text.data() + I + 1;
        // Both digits must lie inside the text and be read: "%41" gives "A", while "%4g" and a
        // final "%4" stay as they are. Decoded output is not decoded again, so "%2541" gives
        // "%41".
        if (Text[I] == '%' && I + 2 < Text.size() && std::isxdigit(static_cast<unsigned char>(Digits[0])) &&
            std::from_chars(Digits, Digits + 2, Byte, 16).ptr == Digits + 2) {
            Out += char(Byte);
            I += 2;
        } else {
            Out += Text[I];
        }
    }
    return Out;
}

} // namespace Engine::Http
