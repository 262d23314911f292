// The exception classes the game and its stand-ins raise. Every failure that
// reaches the user is one of these (or a SystemError of the machine).
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Canvas does not allow drawing" and its kind.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

}  // namespace platform
