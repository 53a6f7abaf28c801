// Broken kernel rules: reported through a settable handler (default: print and abort).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "internal.h"

namespace kmodel {
namespace {

// Guards reading and swapping the handler. Fail copies the handler under this lock and calls the
// copy only after releasing it, so a handler that itself calls Fail or SetFailureHandler does not
// block on the lock.
std::mutex g_handlerLock;

void DefaultHandler(const std::string& message)
{
    std::fprintf(stderr, "kernel model: %s\n", message.c_str());
    std::abort();
}

// A function-local static is built with DefaultHandler on first use, whatever order other static
// objects are initialised in.
FailureHandler& Handler()
{
    static FailureHandler handler = DefaultHandler;
    return handler;
}

}  // namespace

FailureHandler SetFailureHandler(FailureHandler handler)
{
    std::lock_guard<std::mutex> guard(g_handlerLock);
    FailureHandler previous = std::move(Handler());
    // An empty handler restores DefaultHandler, so Handler() never holds an empty function. The
    // displaced handler is returned so the caller can put it back, as ScopedFailureCapture's
    // destructor does.
    Handler() = handler ? std::move(handler) : FailureHandler(DefaultHandler);
    return previous;
}

void Fail(const char* format, ...)
{
    // vsnprintf cuts messages longer than 1023 characters and always terminates the text. If the
    // installed handler returns, as the capture handler does, Fail returns too and its caller
    // carries on.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    FailureHandler handler;
    {
        std::lock_guard<std::mutex> guard(g_handlerLock);
        handler = Handler();
    }
    handler(text);
}

struct ScopedFailureCapture::State {
    mutable std::mutex lock;
    std::vector<std::string> messages;
};

ScopedFailureCapture::ScopedFailureCapture() : state_(new State)
{
    State* state = state_;
    previous_ = SetFailureHandler([state](const std::string& message) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->messages.push_back(message);
    });
}

ScopedFailureCapture::~ScopedFailureCapture()
{
    SetFailureHandler(std::move(previous_));
    delete state_;
}

std::vector<std::string> ScopedFailureCapture::Messages() const
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->messages;
}

bool ScopedFailureCapture::Saw(const std::string& text) const
{
    std::lock_guard<std::mutex> guard(state_->lock);
    for (const std::string& message : state_->messages)
        if (message.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace kmodel

VOID QyxAssertFailed(PCSTR expression, PCSTR file, ULONG line)
{
    kmodel::Fail("assertion failed: %s (%s:%u)", expression, file, line);
}

VOID QyxPagedCodeCheck(PCSTR routine, PCSTR file, ULONG line)
{
    // Only levels above APC_LEVEL fail, so routines called at PASSIVE_LEVEL or APC_LEVEL pass.
    if (KeGetCurrentIrql() > APC_LEVEL) {
        kmodel::Fail("pageable routine %s called at IRQL %u (%s:%u)", routine, KeGetCurrentIrql(), file, line);
    }
}

VOID DbgBreakPoint() { kmodel::Fail("DbgBreakPoint"); }
