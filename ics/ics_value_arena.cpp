#include "ics/ics_value_arena.h"

#include <cstring>

QByteArray ics_value_arena::copy(QByteArrayView value)
{
    const qsizetype size = value.size();
    if (size == 0 || size > max_shared_size)
        return value.toByteArray();
    QByteArray::DataPointer& shared = block.data_ptr();
    // Held by no value any more, on this thread or another: its bytes are free again.
    if (shared.d_ptr() && shared.d_ptr()->ref_.loadAcquire() == 1)
        used = 0;
    if (!shared.d_ptr() || used + size + 1 > block_size)
    {
        block = QByteArray(block_size, Qt::Uninitialized);
        used = 0;
    }
    // The block's own pointer: data() would copy a block that values share.
    char* at = shared.data() + used;
    std::memcpy(at, value.data(), size_t(size));
    at[size] = '\0';
    used += size + 1;
    // A Qt 6 QByteArray may begin anywhere in the data it holds a reference to.
    shared.d_ptr()->ref();
    return QByteArray(QByteArray::DataPointer(shared.d_ptr(), at, size));
}
