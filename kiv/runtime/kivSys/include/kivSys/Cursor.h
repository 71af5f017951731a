#pragma once
// kiv::Cursor: an iterator pair {m_it, m_end} over any engine container (or
// any begin/end pair), for loops that carry their position around.
//
//   for (kiv::Cursor<kiv::List<int>::iterator> c(list.begin(), list.end()); !c.AtEnd(); c.Advance())
//       Use(*c);

#include "kivSys/Assert.h"

#include <utility>

namespace kiv
{
template <class It>
class Cursor
{
public:
    Cursor(It first, It last) : m_it(first), m_end(last) {}
    template <class Container>
    explicit Cursor(Container& c) : m_it(c.begin()), m_end(c.end())
    {
    }

    bool AtEnd() const { return !(m_it != m_end); }
    // Moves to the next element; advancing past the end asserts and stays.
    void Advance()
    {
        KIV_ASSERT(m_it != m_end);
        if (m_it != m_end)
            ++m_it;
    }
    decltype(*std::declval<const It&>()) operator*() const { return *m_it; }
    const It& Get() const { return m_it; }
    const It& End() const { return m_end; }

private:
    It m_it;
    It m_end;
};
} // namespace kiv
