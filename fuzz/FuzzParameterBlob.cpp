// The parameter blob a peer wrote: any bytes decode to a map without
// reading past the blob, and the map decoded survives its own encoding
// (compared as bytes: a NaN the peer sent is kept as it was).

#include "ipc/ParameterBlob.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace didora;
    const std::vector<uint8_t> once = EncodeParameterBlob(DecodeParameterBlob(data, size));
    if (EncodeParameterBlob(DecodeParameterBlob(once)) != once)
        std::abort();
    return 0;
}
