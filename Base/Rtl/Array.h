// Growable arrays and bit sets.
//
// TArray<T> is the growable array that every module uses in place of a standard container.
// Elements are moved as raw bytes (growth, insertion, removal): an element type must not
// depend on its own address. For trivial element types no method initialises the elements it
// adds; types with constructors or destructors (arrays of arrays, for instance) are
// default-constructed when the count rises and destroyed when it falls.
//
// Allocation grows by the growth rule of ArrayCalcAlloc, reusing the block in place when the
// heap allows and copying only the elements in use when it does not.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Types.h"

// The new allocation, in elements, for a request of `requested` elements when `alloc` are
// allocated; may double the growth step stored at *growStep.
u32 ArrayCalcAlloc(u32 requested, u32 alloc, u32* growStep);

// A buffer of the given size: null for 0 bytes (the caller frees the old buffer); the same
// buffer when it can be resized in place; else a new block. When the buffer changed, the
// caller copies the elements in use and frees the old one.
void* ArrayRealloc(void* buffer, size_t bytes);

// Copies between two ranges that must not overlap (asserted).
void ArrayCopyNoOverlap(void* dest, const void* source, size_t bytes);

// The first 32-bit field of any record (a count or id getter of several records).
u32 ObjGetFirstU32(const void* record);

// Growth step of a new array: 256 bytes' worth of elements. Elements larger than 256 bytes
// grow by 4 at a time (the step then doubles by the growth rule as the array gets long).
template <typename T>
constexpr u32 ArrayDefaultGrowStep() {
    return sizeof(T) <= 256 ? (u32)(256 / sizeof(T)) : 4u;
}

template <typename T>
class TArray {
public:
    T* m_data = nullptr;  // m_alloc elements, or null when m_alloc is 0
    u32 m_alloc = 0;      // elements allocated
    u32 m_count = 0;      // elements in use, never above m_alloc
    u32 m_growStep = ArrayDefaultGrowStep<T>();

    TArray() = default;
    explicit TArray(u32 growStep) : m_growStep(growStep) {}
    // A copy has an exactly sized buffer.
    TArray(const TArray& other) : m_growStep(other.m_growStep) { CopyFrom(other); }
    TArray(TArray&& other) noexcept
        : m_data(other.m_data), m_alloc(other.m_alloc), m_count(other.m_count), m_growStep(other.m_growStep) {
        other.m_data = nullptr;
        other.m_alloc = other.m_count = 0;
    }
    TArray& operator=(const TArray& other) {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }
    TArray& operator=(TArray&& other) noexcept {
        if (this != &other) {
            Clear();
            std::swap(m_data, other.m_data);
            std::swap(m_alloc, other.m_alloc);
            std::swap(m_count, other.m_count);
            m_growStep = other.m_growStep;
        }
        return *this;
    }
    ~TArray() { Clear(); }

    u32 Count() const { return m_count; }
    u32 Bytes() const { return m_count * (u32)sizeof(T); }
    T* Ptr() { return m_data; }
    const T* Ptr() const { return m_data; }
    // One past the last element in use.
    T* Term() { return m_data + m_count; }
    const T* Term() const { return m_data + m_count; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    T& operator[](u32 index) {
        ASSERTMSG(index < m_count, "index < m_count");
        return m_data[index];
    }
    const T& operator[](u32 index) const {
        ASSERTMSG(index < m_count, "index < m_count");
        return m_data[index];
    }
    T* At(u32 index) { return &(*this)[index]; }
    // The last element.
    T* Top() {
        ASSERTMSG(m_count, "m_count");
        return &m_data[m_count - 1];
    }
    // Removes and gives the last element.
    T Pop() {
        ASSERTMSG(this->m_count, "this->m_count");
        T value = std::move(m_data[m_count - 1]);
        SetCountExact(m_count - 1);
        return value;
    }

    void SetGrowStep(u32 growStep) { m_growStep = growStep; }

    // Grows the allocation by the growth rule when it is below minAlloc (never shrinks it),
    // then sets the count.
    void SetCount(u32 minAlloc, u32 count) {
        if (minAlloc < count)
            minAlloc = count;
        if (m_alloc < minAlloc)
            Realloc(ArrayCalcAlloc(minAlloc, m_alloc, &m_growStep));
        SetCountExact(count);
    }
    void SetCount(u32 count) { SetCount(count, count); }
    // Cuts the count to `count`, which must not be above it; the allocation stays.
    void Truncate(u32 count) {
        ASSERTMSG(count <= this->m_count, "count <= this->m_count");
        SetCountExact(count);
    }
    // Makes room for n more elements by the growth rule; the count is unchanged.
    void Reserve(u32 n) {
        u64 wanted = (u64)m_count + n;
        ASSERTMSG(wanted <= 0xFFFFFFFFu, "m_count + n <= 0xFFFFFFFF");
        if (m_alloc < wanted)
            Realloc(ArrayCalcAlloc((u32)wanted, m_alloc, &m_growStep));
    }

    // Cuts the count to `count` when larger, reallocates to exactly `alloc` elements (none:
    // the buffer is freed), then sets the count.
    void SetAlloc(u32 alloc, u32 count) {
        ASSERTMSG(count <= alloc, "count <= alloc");
        if (m_count > count)
            SetCountExact(count);
        Realloc(alloc);
        SetCountExact(count);
    }
    void Resize(u32 alloc, u32 count) { SetAlloc(alloc, count); }
    // Frees the slack beyond the count.
    void Compact() { SetAlloc(m_count, m_count); }

    // Appends n elements copied from source (which may lie inside this array); gives the old count.
    u32 Add(const T* source, u32 n) {
        u32 old = m_count;
        if (!n)
            return old;
        if (m_data && source >= m_data && source < m_data + m_count) {
            u32 offset = (u32)(source - m_data);
            ASSERTMSG(offset + n <= old, "sourceIndex + count <= this->m_count");
            GrowRaw(old + n);
            source = m_data + offset;
        } else {
            GrowRaw(old + n);
        }
        CopyConstruct(m_data + old, source, n);
        return old;
    }
    // Appends one element; gives its index (the old count).
    u32 Add(const T& element) {
        T copy(element);
        u32 old = m_count;
        GrowRaw(old + 1);
        new (m_data + old) T(std::move(copy));
        return old;
    }
    // Appends one element and gives its address (not initialised for trivial types).
    T* New() {
        SetCount(m_count + 1);
        return Top();
    }
    // Appends another array's elements; gives the old count.
    u32 Append(const TArray& other) { return Add(other.m_data, other.m_count); }

    // Replaces the contents by n elements copied from source.
    void Set(const T* source, u32 n) {
        if (source && m_data && source >= m_data && source < m_data + m_count) {
            TArray copy(*this);
            Set(copy.m_data + (source - m_data), n);
            return;
        }
        SetCountExact(0);
        if (!n)
            return;
        GrowRaw(n);
        CopyConstruct(m_data, source, n);
    }

    // Grows by one, moving the elements from `index` up; stores the element at `index` and
    // gives its address.
    T* Insert(const T& element, u32 index) {
        ASSERTMSG(index <= m_count, "index <= m_count");
        T copy(element);
        u32 old = m_count;
        GrowRaw(old + 1);
        if (index < old)
            MemMove(m_data + index + 1, m_data + index, (size_t)(old - index) * sizeof(T));
        new (m_data + index) T(std::move(copy));
        return m_data + index;
    }
    // Removes `count` elements at `index`, moving the later ones down.
    void Remove(u32 index, u32 count = 1) {
        ASSERTMSG(index < this->m_count, "index < this->m_count");
        ASSERTMSG(count <= this->m_count - index, "index + count <= this->m_count");
        DestroyRange(m_data + index, count);
        MemMove(m_data + index, m_data + index + count, (size_t)(m_count - index - count) * sizeof(T));
        m_count -= count;
    }
    // Moves `count` elements inside the array from sourceIndex to destIndex; the ranges may
    // overlap. Elements are moved as raw bytes: the caller owns what it overwrites.
    void Move(u32 destIndex, u32 sourceIndex, u32 count) {
        ASSERTMSG((u64)destIndex + count <= this->m_count, "destIndex + count <= this->m_count");
        ASSERTMSG((u64)sourceIndex + count <= this->m_count, "sourceIndex + count <= this->m_count");
        MemMove(m_data + destIndex, m_data + sourceIndex, (size_t)count * sizeof(T));
    }

    // Frees the buffer: m_data null, m_alloc and m_count 0.
    void Clear() {
        DestroyRange(m_data, m_count);
        MemFree(m_data);
        m_data = nullptr;
        m_alloc = m_count = 0;
    }

private:
    static void DestroyRange(T* first, u32 n) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (u32 i = n; i--;)
                first[i].~T();
        }
    }
    static void CopyConstruct(T* dest, const T* source, u32 n) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            MemCopy(dest, source, (size_t)n * sizeof(T));
        } else {
            for (u32 i = 0; i < n; ++i)
                new (dest + i) T(source[i]);
        }
    }
    // Sets the count within the allocation, constructing or destroying the difference.
    void SetCountExact(u32 count) {
        ASSERTMSG(count <= m_alloc, "count <= m_alloc");
        if (count < m_count) {
            DestroyRange(m_data + count, m_count - count);
        } else if constexpr (!std::is_trivially_default_constructible_v<T>) {
            for (u32 i = m_count; i < count; ++i)
                new (m_data + i) T();
        }
        m_count = count;
    }
    // Raises the allocation for `count` elements by the growth rule and sets m_count to it
    // without constructing anything (the caller constructs the new elements).
    void GrowRaw(u32 count) {
        if (m_alloc < count)
            Realloc(ArrayCalcAlloc(count, m_alloc, &m_growStep));
        m_count = count;
    }
    // Reallocates to exactly `alloc` elements, keeping the m_count elements in use.
    void Realloc(u32 alloc) {
        ASSERTMSG(m_count <= alloc, "m_count <= alloc");
        T* data = (T*)ArrayRealloc(m_data, (size_t)alloc * sizeof(T));
        if (data != m_data) {
            if (data)
                ArrayCopyNoOverlap(data, m_data, (size_t)m_count * sizeof(T));
            MemFree(m_data);
            m_data = data;
        }
        m_alloc = alloc;
    }
    void CopyFrom(const TArray& other) {
        if (!other.m_count)
            return;
        Realloc(other.m_count);
        CopyConstruct(m_data, other.m_data, other.m_count);
        m_count = other.m_count;
    }
};

// Destroys `count` records (arrays of arrays, for instance), the last first.
template <typename T>
void ArrayDestructRange(T* records, u32 count) {
    for (u32 i = count; i--;)
        records[i].~T();
}

// Sets the count of an array of 16-byte records, first growing its allocation by the growth
// rule to at least minAlloc (never shrinking it); the records kept are copied when the buffer
// moves.
template <typename T>
void ArraySetCountRec16(TArray<T>* array, u32 minAlloc, u32 count) {
    static_assert(sizeof(T) == 16, "records of 16 bytes");
    array->SetCount(minAlloc, count);
}

// Appends one pointer; gives the pointer.
template <typename P>
P* ArrayPushPtr(TArray<P*>* array, P* pointer) {
    array->Add(pointer);
    return pointer;
}

// Binary search in an array of pointers sorted by address. *index receives the index of the
// first element not below the key; the element's address is given when it equals the key.
template <typename P>
P** SortedArrayFindPtr(TArray<P*>* array, const void* key, u32* index) {
    u32 lo = 0, hi = array->m_count;
    const uintptr_t k = (uintptr_t)key;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if ((uintptr_t)array->m_data[mid] < k)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (index)
        *index = lo;
    return (lo < array->m_count && (uintptr_t)array->m_data[lo] == k) ? &array->m_data[lo] : nullptr;
}

// Binary search in an array of records sorted by their first 32-bit word (unsigned). *index
// receives the lower bound (the first record whose key is not below the key), where a new
// record would be inserted; the record with the key is given, else null.
template <typename T>
T* SortedArrayFind(TArray<T>* array, u32 key, u32* index) {
    static_assert(sizeof(T) >= sizeof(u32), "records start with a 32-bit key");
    u32 lo = 0, hi = array->m_count;
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (ObjGetFirstU32(&array->m_data[mid]) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (index)
        *index = lo;
    return (lo < array->m_count && ObjGetFirstU32(&array->m_data[lo]) == key) ? &array->m_data[lo] : nullptr;
}

// Grows the array by one at `index` (moving the later records up), stores the key as the
// first word of the new record and gives the record for the caller to fill.
template <typename T>
T* SortedArrayInsertAt(TArray<T>* array, u32 key, u32 index) {
    static_assert(sizeof(T) >= sizeof(u32) && std::is_trivially_copyable_v<T>,
                  "records start with a 32-bit key");
    T record;
    MemZero(&record, sizeof(record));
    MemCopy(&record, &key, sizeof(key));
    return array->Insert(record, index);
}

// Grows a byte array by n bytes; gives the address of the first new byte.
u8* ByteArrayAppend(TArray<u8>* array, u32 n);
// Appends the four bytes of a u32, little-endian.
void ByteArrayAppendU32(TArray<u8>* array, u32 value);
// Replaces a byte array's contents by a copy of `bytes` bytes (0 leaves it empty).
void TArrayAssignBytes(TArray<u8>* array, const void* data, u32 bytes);
// The address of element `index`; asserts "index < m_count".
u32* ArrayAtU32(TArray<u32>* array, u32 index);
void ArraySetCountU32(TArray<u32>* array, u32 count);
// Replaces a wide array's contents by n characters with an exactly sized buffer (0 frees it).
void TArrayAssignWide(TArray<char16_t>* array, const char16_t* source, u32 n);
// Replaces a wide array's contents by n characters, growing by the array's growth step.
void ArraySetWchar(TArray<char16_t>* array, const char16_t* source, u32 n);
// Sets the count of a wide array, keeping a larger allocation.
void ArraySetCountWchar(TArray<char16_t>* array, u32 count);

// A bit set: bit n lives in word n / 32 at bit n % 32. Trailing zero words are trimmed, so
// m_count is the number of words up to the highest set bit; words beyond it read as zero.
class CBitArray : public TArray<u32> {
public:
    u32 Bytes() const { return 4 * m_count; }

    // Replaces the bits by n bytes (the word count rounded up), then trims.
    void SetBytes(const void* bytes, u32 n);
    // ORs another bit set into this one, growing it.
    void Or(const CBitArray& other);
    // From word `wordIndex` on (the mask applying to that first word only), the number of the
    // first set bit; -1 when none.
    int FindSet(u32 wordIndex, u32 mask = 0xFFFFFFFFu) const;
    // The same over the inverted words. Words beyond the stored ones are zero, so a clear bit
    // is always found.
    int FindClear(u32 wordIndex, u32 mask = 0xFFFFFFFFu) const;
    // Stores the low `count` bits (1 to 32) of value at bit `position`.
    void SetBits(u32 position, u32 count, u32 value);
    // From `wordCount` down, drops trailing zero words and sets the count.
    void Trim(u32 wordCount);
    // As TArray::SetAlloc (the heap resizes in place when it can).
    void SetAlloc(u32 words, u32 count) { TArray<u32>::SetAlloc(words, count); }
    bool Test(u32 bit) const;
    void Set(u32 bit);
    void ClearBit(u32 bit);

private:
    // Grows to `words` words, zeroing the new ones.
    void GrowZeroed(u32 words);
};

// Grows the set (zero-filled) to hold the bit and sets it.
void BitArraySet(CBitArray* bits, u32 bit);
// Clears the bit and trims trailing zero words.
void BitArrayClear(CBitArray* bits, u32 bit);
