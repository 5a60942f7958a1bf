// The replaced global allocation functions behind FailingAllocation.h. In a translation unit of their
// own, so that the compiler does not inline the malloc/free pair into callers.
#include <cstdlib>
#include <new>

#include "classifier/testing/FailingAllocation.h"

namespace {
long gFailAfter = -1;
}  // namespace

namespace brindle::classifier::testing {
void failAllocationAfter(long count) {
    gFailAfter = count;
}
}  // namespace brindle::classifier::testing

void* operator new(std::size_t size) {
    if (gFailAfter == 0) {
        throw std::bad_alloc();
    }
    if (gFailAfter > 0) {
        --gFailAfter;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
