#pragma once
// Callback objects: a call target bound to an object and one of its member
// functions, passed around through its base class, which knows only the
// argument and result types.
//
//   class Owner { void OnDone(int result, int value); Callback2P<Owner, void, int, int> m_cb; };
//   m_cb.Bind(this, &Owner::OnDone);   ...   CallbackBase2P<void, int, int>* p = &m_cb; p->Call(1, 2);
//
// Calling an unbound callback asserts and returns a value-initialised result.

#include "kivSys/Assert.h"

namespace kiv
{
template <class R, class P1>
class CallbackBase1P
{
public:
    virtual R Call(P1 p1) = 0;
    R operator()(P1 p1) { return Call(p1); }

protected:
    ~CallbackBase1P() = default;
};

template <class R, class P1, class P2>
class CallbackBase2P
{
public:
    virtual R Call(P1 p1, P2 p2) = 0;
    R operator()(P1 p1, P2 p2) { return Call(p1, p2); }

protected:
    ~CallbackBase2P() = default;
};

template <class T, class R, class P1>
class Callback1P : public CallbackBase1P<R, P1>
{
public:
    typedef R (T::*Method)(P1);

    Callback1P() : m_object(nullptr), m_method(nullptr) {}
    Callback1P(T* object, Method method) : m_object(object), m_method(method) {}

    void Bind(T* object, Method method)
    {
        m_object = object;
        m_method = method;
    }
    bool IsBound() const { return m_object && m_method; }

    R Call(P1 p1) override
    {
        KIV_ASSERT(IsBound());
        if (!IsBound())
            return R();
        return (m_object->*m_method)(p1);
    }

private:
    T* m_object;
    Method m_method;
};

template <class T, class R, class P1, class P2>
class Callback2P : public CallbackBase2P<R, P1, P2>
{
public:
    typedef R (T::*Method)(P1, P2);

    Callback2P() : m_object(nullptr), m_method(nullptr) {}
    Callback2P(T* object, Method method) : m_object(object), m_method(method) {}

    void Bind(T* object, Method method)
    {
        m_object = object;
        m_method = method;
    }
    bool IsBound() const { return m_object && m_method; }

    R Call(P1 p1, P2 p2) override
    {
        KIV_ASSERT(IsBound());
        if (!IsBound())
            return R();
        return (m_object->*m_method)(p1, p2);
    }

private:
    T* m_object;
    Method m_method;
};
} // namespace kiv
