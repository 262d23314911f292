// The exception classes the game and its stand-ins raise. Every failure that
// reaches the user is one of these (or a SystemError of the machine).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // The message and, for the player, why in plain words: the error box shows
    // the reason on a line of its own under the message.
    Exception(const std::string& message, std::string reason)
        : std::runtime_error(message), reason_(std::move(reason)) {}
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// "Canvas does not allow drawing" and its kind.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

}  // namespace platform
