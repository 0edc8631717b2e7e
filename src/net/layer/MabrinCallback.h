// PMabrinCallback: how the network layer reports events upward. A callback is shared: every
// holder (a socket's slot, an acceptor, a copy passed along) holds a reference, and the object
// goes with the last one. An empty reference is the null callback, which answers false.
#pragma once

#include <memory>

class PMabrinConnection;

class PMabrinCallback {
public:
    virtual ~PMabrinCallback() = default;
    // Called with the connection the socket belongs to, or null (a listening socket, or one whose
    // connection has let go of it).
    virtual bool invoke(PMabrinConnection* owner) = 0;
};

using CallbackRef = std::shared_ptr<PMabrinCallback>;

inline bool invokeCallback(const CallbackRef& callback, PMabrinConnection* owner)
{
    return callback ? callback->invoke(owner) : false;
}

// A member function of a target object.
template <class Target>
class PMabrinMethodCallback final : public PMabrinCallback {
public:
    using Method = bool (Target::*)(PMabrinConnection* owner);
    PMabrinMethodCallback(Target* target, Method method)
        : m_target(target)
        , m_method(method)
    {
    }
    bool invoke(PMabrinConnection* owner) override { return (m_target->*m_method)(owner); }

private:
    Target* m_target;
    Method m_method;
};

template <class Target>
CallbackRef methodCallback(Target* target, typename PMabrinMethodCallback<Target>::Method method)
{
    return std::make_shared<PMabrinMethodCallback<Target>>(target, method);
}

// A plain function.
class FunctionCallback final : public PMabrinCallback {
public:
    using Function = bool (*)(PMabrinConnection* owner);
    explicit FunctionCallback(Function function)
        : m_function(function)
    {
    }
    bool invoke(PMabrinConnection* owner) override { return m_function(owner); }

private:
    Function m_function;
};
