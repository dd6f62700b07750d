// Engine/Http: asynchronous HTTP requests whose completions run on the game thread.
//
// - Send never blocks: one worker thread drives every transfer through a curl multi handle, so
//   requests run side by side. Each request has its own timeout, connecting included.
// - Only http:// and https:// URLs are fetched; no redirect is followed and no proxy is used
//   (the peers are on the local network). An answer body above MaxResponseBytes fails.
// - The completion gets the HTTP status code and the answer body. Code 0 means no answer: the
//   connection failed, the timeout passed, the answer was cut off or too large; the body is
//   then empty.
// - Completions are posted to GameThreadTasks() and run when the frame loop pumps it. A request
//   whose owner has expired by then completes silently: its completion is dropped unrun.
// - UrlEncode is the engine's URL encoder: the text's UTF-8 bytes, letters, digits and "-_.~"
//   kept, every other byte "%" and two upper-case hexadecimal digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Engine::Http {

inline constexpr size_t MaxResponseBytes = size_t(64) << 20;

struct FRequest {
    std::string Verb = "GET";    // sent as given: "GET", "POST", "PUT"...
    std::string Url;
    std::string Body;            // the request content when not empty (GET sends none)
    std::string ContentType;     // the "Content-Type" header when not empty
    double TimeoutSeconds = 8.0;
};

using FCompletion = std::function<void(int32_t Code, std::string Body)>;

// Any thread. Starts the request; Completion (may be empty) runs on the game thread unless Owner
// has expired by then (an empty Owner counts as expired: every request names the object it
// completes for).
void Send(FRequest Request, std::weak_ptr<const void> Owner, FCompletion Completion);

std::string UrlEncode(std::string_view Text);
// "%XX" sequences back to bytes; a "%" without two hexadecimal digits stays as it is.
std::string UrlDecode(std::string_view Text);

} // namespace Engine::Http
