#pragma once

#include <atomic>
#include <utility>

// Reference-counted base of the records and jobs that cross into the platform libraries.
// A new object holds one reference, owned by its creator; heap objects are released, never
// deleted directly. Counting is atomic, so references may be taken and dropped on any thread.
class CBaseCore {
public:
    CBaseCore() = default;
    CBaseCore(const CBaseCore&) : mRefCount(1) {}
    CBaseCore& operator=(const CBaseCore&) { return *this; }
    virtual ~CBaseCore() = default;

    virtual int AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    virtual int Release()
    {
        const int remaining = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0)
            delete this;
        return remaining;
    }
    int refCount() const { return mRefCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int> mRefCount{1};
};

// Owning handle for a CBaseCore object: retains on copy, releases on destruction.
template <typename T>
class HXRef {
public:
    HXRef() = default;
    HXRef(std::nullptr_t) {}
    HXRef(const HXRef& inOther) : mPtr(inOther.mPtr) { if (mPtr) mPtr->AddRef(); }
    HXRef(HXRef&& inOther) noexcept : mPtr(std::exchange(inOther.mPtr, nullptr)) {}
    template <typename U>
    HXRef(const HXRef<U>& inOther) : mPtr(inOther.get()) { if (mPtr) mPtr->AddRef(); }
    ~HXRef() { reset(); }

    HXRef& operator=(HXRef inOther) noexcept
    {
        std::swap(mPtr, inOther.mPtr);
        return *this;
    }

    // Takes over the reference the caller holds (for instance the one a new object starts with).
    static HXRef adopt(T* inPtr) { HXRef r; r.mPtr = inPtr; return r; }
    // Takes a new reference of its own.
    static HXRef retain(T* inPtr) { if (inPtr) inPtr->AddRef(); return adopt(inPtr); }
    template <typename... Args>
    static HXRef make(Args&&... inArgs) { return adopt(new T(std::forward<Args>(inArgs)...)); }

    void reset() { if (T* p = std::exchange(mPtr, nullptr)) p->Release(); }
    // Gives up ownership without releasing; the caller now holds the reference.
    T* detach() { return std::exchange(mPtr, nullptr); }

    T* get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    bool operator==(const HXRef& inOther) const { return mPtr == inOther.mPtr; }
    bool operator!=(const HXRef& inOther) const { return mPtr != inOther.mPtr; }

private:
    T* mPtr = nullptr;
};
