// Every record decoder of the plug-in protocol on any queue slot: a slot is
// the peer's bytes. Decoding reads only inside the record, and what was
// decoded encodes again.

#include "ipc/Messages.h"

#include <cstring>

namespace {

template <typename T>
void DecodeAndEncode(const uint8_t* slot)
{
    const T record = T::Decode(slot);
    uint8_t out[T::kSize];
    record.Encode(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace didora;
    // A receiver always reads a whole slot; bytes the peer did not send are
    // whatever the slot held, here zero.
    uint8_t slot[768] = {};
    std::memcpy(slot, data, size < sizeof slot ? size : sizeof slot);
    (void)SelectorOf(slot);
    DecodeAndEncode<msgPing>(slot);
    DecodeAndEncode<msgPingResponse>(slot);
    DecodeAndEncode<msgSessionInfo>(slot);
    DecodeAndEncode<msgAddImage>(slot);
    DecodeAndEncode<msgAddImageWithPixels>(slot);
    DecodeAndEncode<msgOK>(slot);
    DecodeAndEncode<msgSetParameters>(slot);
    DecodeAndEncode<msgSetParametersResponse>(slot);
    DecodeAndEncode<msgGetParameters>(slot);
    DecodeAndEncode<msgGetParametersSizeResponse>(slot);
    DecodeAndEncode<msgReadScaledInputPixels>(slot);
    DecodeAndEncode<msgReadScaledInputPixelsResponse>(slot);
    DecodeAndEncode<msgReadScaledMaskPixels>(slot);
    DecodeAndEncode<msgReadScaledMaskPixelsResponse>(slot);
    DecodeAndEncode<msgWriteOutputPixels>(slot);
    DecodeAndEncode<msgOutputWritten>(slot);
    DecodeAndEncode<msgApplyFlag>(slot);
    DecodeAndEncode<msgRenderFinished>(slot);
    DecodeAndEncode<msgRelease>(slot);
    DecodeAndEncode<msgGetNewLayerParametersResponse>(slot);
    DecodeAndEncode<msgColorServices>(slot);
    DecodeAndEncode<msgConvertColor>(slot);
    DecodeAndEncode<msgConvertByteImageColorSpace>(slot);
    DecodeAndEncode<msgConverByteImageColorSpaceResponse>(slot);
    DecodeAndEncode<msgColorCorrect>(slot);
    DecodeAndEncode<msgColorCorrectResponse>(slot);
    DecodeAndEncode<msgProgress>(slot);
    return 0;
}
