/*
 * Turns codec errors into short texts and builds from them the message of the exception thrown
 * when a failed result is read.
 */
#include "storage/CodecResult.h"

namespace kv {

const char* CodecErrorName(CodecError error)
{
    switch (error) {
    case CodecError::Overflow:
        return "overflow";
    case CodecError::TypeMismatch:
        return "type mismatch";
    case CodecError::InvalidArgument:
        return "invalid argument";
    case CodecError::OutOfRange:
        return "out of range";
    }
    // Reached only by a value outside the enumeration, such as a cast integer.
    return "unknown codec error";
}

CodecFailure::CodecFailure(CodecError error)
    : std::logic_error(std::string("unchecked codec result: ") + CodecErrorName(error)),
      error_(error)
{
}

} // namespace kv
