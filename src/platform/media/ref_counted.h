// Reference counting for media objects, and a count of the live ones so tests
// can prove that a torn-down graph left nothing behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace media
{
class RefCounted
{
public:
    RefCounted();
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    uint32_t AddRef() { return ++m_nRefs; }
    uint32_t Release()
    {
        uint32_t n = --m_nRefs;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    virtual ~RefCounted();

private:
    std::atomic<uint32_t> m_nRefs{0};
};

// Number of media objects alive in the process.
int64_t LiveObjectCount();

// An owning reference. Reset() releases and empties it.
template <class T> class Ref
{
public:
    Ref() = default;
    Ref(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    Ref(const Ref& o) : Ref(o.m_p) {}
    Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <class U> Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.Get())) {}
    ~Ref() { Reset(); }
    Ref& operator=(Ref o)
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    void Reset()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const Ref& o) const { return m_p == o.m_p; }

private:
    T* m_p = nullptr;
};

template <class T, class... Args> Ref<T> MakeRef(Args&&... args) { return Ref<T>(new T(std::forward<Args>(args)...)); }
} // namespace media
