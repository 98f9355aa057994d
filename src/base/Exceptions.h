// The exception hierarchy of the engine and of the platform layer it stands on.
//
// Every failure the engine reports is an Exception carrying a message. The engine's own classes
// (EGLContext, EOpenGLError, ETexture, EInvalidFileSignature, EFilerException) and the platform's
// general ones (list index, class not found, invalid cast, read error, abstract method,
// operating-system error, invalid property value) all derive from it, so a caller that only
// wants "it failed, say why" catches Exception.
#pragma once

#include <stdexcept>
#include <string>

namespace tovaro {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

#define TOVARO_EXCEPTION(Name, Base)                                 \
    class Name : public Base {                                       \
    public:                                                          \
        explicit Name(const std::string& message) : Base(message) {} \
    }

// Platform errors.
TOVARO_EXCEPTION(EListError, Exception);             // list index out of range
TOVARO_EXCEPTION(EClassNotFound, Exception);         // class registry lookup failed
TOVARO_EXCEPTION(EInvalidCast, Exception);           // object is not of the expected class
TOVARO_EXCEPTION(EAbstractError, Exception);         // abstract operation called
TOVARO_EXCEPTION(EOSError, Exception);               // operating-system call failed
TOVARO_EXCEPTION(EStreamError, Exception);           // a stream could not read or write
TOVARO_EXCEPTION(EFOpenError, EStreamError);         // a file could not be opened
TOVARO_EXCEPTION(EReadError, EStreamError);          // malformed stored data, or read past its end
TOVARO_EXCEPTION(EInvalidPropertyValue, Exception);  // a stored value of the wrong kind
TOVARO_EXCEPTION(EConvertError, Exception);          // text that is not the expected number
TOVARO_EXCEPTION(EAssertionFailed, Exception);       // a broken precondition (see Assert.h)
TOVARO_EXCEPTION(EComponentError, Exception);        // invalid or duplicate component name

// Engine errors.
TOVARO_EXCEPTION(EInvalidFileSignature, Exception);
TOVARO_EXCEPTION(EFilerException, Exception);
TOVARO_EXCEPTION(EGLContext, Exception);
TOVARO_EXCEPTION(EOpenGLError, Exception);
TOVARO_EXCEPTION(ETexture, Exception);

}  // namespace tovaro
