/* The host side of the filter plug-in interface, as this product's plug-in
 * uses it: the filter record, the selectors, the host procedures, the suites
 * reached through the basic suite, and the result codes.
 *
 * This is our own small description of that interface, written for the
 * plug-in and for the test host that drives it; it holds only what the
 * plug-in reads or calls. Layouts are natural C layouts of the platform.
 *
 * Conventions:
 *  - Rectangles are stored top, left, bottom, right; right and bottom are
 *    exclusive. Sizes are (v, h) pairs: v is the height, h the width.
 *  - 16-bit samples run 0..32768.
 *  - Four-character codes are 32-bit values with the first character in the
 *    high byte.
 *  - Every procedure is called on the host's thread that called the entry
 *    point, and only during that call.
 */
#ifndef DIDORA_PLUGIN_HOST_HOSTAPI_H
#define DIDORA_PLUGIN_HOST_HOSTAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Selectors: the first argument of the entry point ---------------- */

enum {
    filterSelectorAbout = 0,
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    filterSelectorContinue = 4,
    filterSelectorFinish = 5
};

/* ---- Result codes ----------------------------------------------------- */

typedef int16_t HostErr;

#define hostNoErr ((HostErr)0)
#define hostGeneralErr ((HostErr)-1)
#define hostMemFullErr ((HostErr)-108)          /* out of memory */
#define hostUserCanceledErr ((HostErr)-128)     /* the user cancelled in the host */
#define hostMemoryExhaustedErr ((HostErr)-12100) /* the host's own out-of-memory report */
#define hostBadParametersErr ((HostErr)-30100)  /* a request the host cannot serve */
#define hostBadModeErr ((HostErr)-30101)        /* the filter cannot work on a document of this mode */
#define hostInsufficientErr ((HostErr)-30900)   /* the host lacks a service */

/* ---- Basic types ------------------------------------------------------ */

typedef int32_t HostFixed;   /* 16.16 fixed point; 0x10000 is 1.0 */
typedef uint8_t HostBoolean; /* 0 false, anything else true */
typedef char** HostHandle;   /* a relocatable block: *handle is its data */

typedef struct HostRect16 {
    int16_t top, left, bottom, right;
} HostRect16;

typedef struct HostRect32 {
    int32_t top, left, bottom, right;
} HostRect32;

typedef struct HostPoint16 {
    int16_t v, h;
} HostPoint16;

typedef struct HostPoint32 {
    int32_t v, h;
} HostPoint32;

/* 16-bit colour components; the plug-in reads the high byte of each. */
typedef struct HostRGBColor {
    uint16_t red, green, blue;
} HostRGBColor;

/* ---- Image modes (FilterRecord.imageMode, HostPixelMap.imageMode) ----- */

enum {
    plugInModeBitmap = 0,
    plugInModeGrayScale = 1,
    plugInModeIndexedColor = 2,
    plugInModeRGBColor = 3,
    plugInModeCMYKColor = 4,
    plugInModeHSLColor = 5,
    plugInModeHSBColor = 6,
    plugInModeMultichannel = 7,
    plugInModeDuotone = 8,
    plugInModeLabColor = 9,
    plugInModeGray16 = 10,
    plugInModeRGB48 = 11,
    plugInModeLab48 = 12,
    plugInModeCMYK64 = 13,
    plugInModeDeepMultichannel = 14,
    plugInModeDuotone16 = 15,
    plugInModeRGB96 = 16,
    plugInModeGray32 = 17
};

/* ---- Filter cases (FilterRecord.filterCase) --------------------------- */

enum {
    filterCaseFlatImageNoSelection = 1,
    filterCaseFlatImageWithSelection = 2,
    filterCaseFloatingSelection = 3,
    filterCaseEditableTransparencyNoSelection = 4,
    filterCaseEditableTransparencyWithSelection = 5,
    filterCaseProtectedTransparencyNoSelection = 6,
    filterCaseProtectedTransparencyWithSelection = 7
};

/* ---- Colour services -------------------------------------------------- */

enum {
    plugIncolorServicesChooseColor = 0,
    plugIncolorServicesConvertColor = 1
};

enum {
    plugIncolorServicesChosenSpace = -1,
    plugIncolorServicesRGBSpace = 0,
    plugIncolorServicesHSBSpace = 1,
    plugIncolorServicesCMYKSpace = 2,
    plugIncolorServicesLabSpace = 3,
    plugIncolorServicesGraySpace = 4,
    plugIncolorServicesHSLSpace = 5,
    plugIncolorServicesXYZSpace = 6
};

/* One colour request. The caller sets infoSize to sizeof(ColorServicesInfo)
 * (56 bytes on 64-bit platforms). For ChooseColor the host shows its colour
 * picker starting at colorComponents in sourceSpace and returns the picked
 * colour in colorComponents with the space it was picked in in resultSpace;
 * for ConvertColor it converts colorComponents from sourceSpace to
 * resultSpace in place. Components are in the host's 8-bit ranges
 * (0..255; CMYK 255 means no ink). */
typedef struct ColorServicesInfo {
    int32_t infoSize;
    int16_t selector;
    int16_t sourceSpace;
    int16_t resultSpace;
    HostBoolean resultGamutInfoValid;
    HostBoolean resultInGamut;
    void* reservedSourceSpaceInfo;
    void* reservedResultSpaceInfo;
    int16_t colorComponents[4];
    void* reserved;
    union {
        const unsigned char* pickerPrompt; /* length-prefixed text, or null */
        void* unused;
    } selectorParameter;
} ColorServicesInfo;

/* ---- Pixels for display ---------------------------------------------- */

/* Interleaved pixels the host draws with its display colour management. */
typedef struct HostPixelMap {
    int32_t version;     /* 0 */
    HostRect32 bounds;   /* the pixels' rectangle */
    int32_t imageMode;   /* plugInModeRGBColor, ...GrayScale, ...CMYKColor, ...LabColor */
    int32_t rowBytes;    /* bytes from one row to the next */
    int32_t colBytes;    /* bytes from one pixel to the next */
    int32_t planeBytes;  /* bytes from one sample to the next (1) */
    void* baseAddr;      /* first sample of the top-left pixel */
    void* mat;           /* null */
    void* masks;         /* null */
    int32_t maskPhaseRow;
    int32_t maskPhaseCol;
} HostPixelMap;

/* The drawing target handed to displayPixels: 24-bit pixels in the order
 * blue, green, red, rows top-down, each row padded to a multiple of 4
 * bytes. The plug-in owns it. */
typedef struct HostDrawSurface {
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    uint8_t* bits;
} HostDrawSurface;

/* ---- Host procedures --------------------------------------------------- */

/* Non-zero when the user asked to stop. */
typedef HostBoolean (*HostAbortProc)(void);
/* Reports done out of total for the host's progress display. */
typedef void (*HostProgressProc)(int32_t done, int32_t total);
/* Delivers the requested rectangles (in/out/mask) and planes. */
typedef HostErr (*HostAdvanceStateProc)(void);
typedef HostErr (*HostColorServicesProc)(ColorServicesInfo* info);
/* Draws srcRect of source into the surface, its top-left at (dstRow, dstCol). */
typedef HostErr (*HostDisplayPixelsProc)(const HostPixelMap* source, const HostRect32* srcRect, int32_t dstRow,
                                         int32_t dstCol, void* platformContext);

typedef struct HandleProcs {
    int16_t numHandleProcs;
    HostHandle (*newProc)(int32_t size);
    void (*disposeProc)(HostHandle handle);
    int32_t (*getSizeProc)(HostHandle handle);
    HostErr (*setSizeProc)(HostHandle handle, int32_t newSize);
    char* (*lockProc)(HostHandle handle, HostBoolean moveHigh);
    void (*unlockProc)(HostHandle handle);
} HandleProcs;

typedef struct BufferProcs {
    int16_t numBufferProcs;
    HostErr (*allocateProc)(int32_t size, void** buffer);
    void (*freeProc)(void* buffer);
    int32_t (*spaceProc)(void);
} BufferProcs;

/* Host properties: signature and key are four-character codes; a simple
 * property is an integer, a complex one a handle the caller disposes of. */
typedef struct PropertyProcs {
    int16_t numPropertyProcs;
    HostErr (*getPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t* simpleProperty,
                               HostHandle* complexProperty);
    HostErr (*setPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t simpleProperty,
                               HostHandle complexProperty);
} PropertyProcs;

/* The host window; the plug-in only passes it on. */
typedef struct HostPlatformData {
    intptr_t hwnd;
} HostPlatformData;

/* ---- Scripting --------------------------------------------------------- */

enum {
    plugInDialogDontDisplay = 0,
    plugInDialogDisplay = 1,
    plugInDialogSilent = 2
};

typedef struct HostDescriptorParameters {
    int16_t descriptorParametersVersion;
    int16_t playInfo;          /* plugInDialog... */
    int16_t recordInfo;
    HostHandle descriptor;     /* the recorded descriptor, or null */
} HostDescriptorParameters;

/* Descriptor value types. */
#define hostTypeText 0x54455854u    /* 'TEXT' */
#define hostTypeInteger 0x6C6F6E67u /* 'long' */
#define hostTypeFloat 0x646F7562u   /* 'doub' */
#define hostTypeBoolean 0x626F6F6Cu /* 'bool' */

typedef struct HostDescriptor* HostDescriptorRef;
typedef struct HostZStringRecord* HostZString;

/* ---- Suites ----------------------------------------------------------- */

/* Name, version pairs the plug-in acquires through the basic suite. */
#define kHostChannelPortsSuite "Host ChannelPorts Suite for Plug-ins"
#define kHostChannelPortsSuiteVersion 3
#define kHostActionControlSuite "61e608b0-40fd-11d1-8da3-00c04fd5f7ee"
#define kHostActionControlSuiteVersion 1
#define kHostActionDescriptorSuite "df135115-c769-11d0-8079-00c04fd7ec47"
#define kHostActionDescriptorSuiteVersion 2
#define kHostHandleSuite "Host Handle Suite for Plug-ins"
#define kHostHandleSuiteVersion 2
#define kHostColorSpaceSuite "Host ColorSpace Suite for Plug-ins"
#define kHostColorSpaceSuiteVersion 1
#define kHostZStringSuite "Host ZString Suite"
#define kHostZStringSuiteVersion 1

typedef struct SPBasicSuite {
    /* 0 on success; *suite receives the suite's procedure table. */
    int32_t (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    int32_t (*ReleaseSuite)(const char* name, int32_t version);
} SPBasicSuite;

/* Acquired and released; the plug-in calls nothing in it. */
typedef struct HostChannelPortsSuite {
    int32_t (*CountLevels)(void* port, int32_t* count);
} HostChannelPortsSuite;

typedef struct HostActionControlSuite {
    /* The type id of a string id; 0 when the host does not know it. */
    HostErr (*StringIDToTypeID)(const char* stringID, uint32_t* typeID);
} HostActionControlSuite;

typedef struct HostActionDescriptorSuite {
    HostErr (*Make)(HostDescriptorRef* descriptor);
    HostErr (*Free)(HostDescriptorRef descriptor);
    HostErr (*HandleToDescriptor)(HostHandle handle, HostDescriptorRef* descriptor);
    HostErr (*AsHandle)(HostDescriptorRef descriptor, HostHandle* handle);
    HostErr (*GetCount)(HostDescriptorRef descriptor, uint32_t* count);
    HostErr (*GetKey)(HostDescriptorRef descriptor, uint32_t index, uint32_t* key);
    HostErr (*HasKey)(HostDescriptorRef descriptor, uint32_t key, HostBoolean* hasKey);
    HostErr (*GetType)(HostDescriptorRef descriptor, uint32_t key, uint32_t* type);
    HostErr (*GetInteger)(HostDescriptorRef descriptor, uint32_t key, int32_t* value);
    HostErr (*GetFloat)(HostDescriptorRef descriptor, uint32_t key, double* value);
    HostErr (*GetBoolean)(HostDescriptorRef descriptor, uint32_t key, HostBoolean* value);
    /* The caller releases the string through the ZString suite. */
    HostErr (*GetZString)(HostDescriptorRef descriptor, uint32_t key, HostZString* value);
    HostErr (*PutInteger)(HostDescriptorRef descriptor, uint32_t key, int32_t value);
    HostErr (*PutFloat)(HostDescriptorRef descriptor, uint32_t key, double value);
    HostErr (*PutBoolean)(HostDescriptorRef descriptor, uint32_t key, HostBoolean value);
    /* A zero-terminated 8-bit text. */
    HostErr (*PutString)(HostDescriptorRef descriptor, uint32_t key, const char* text);
    HostErr (*PutZString)(HostDescriptorRef descriptor, uint32_t key, HostZString value);
} HostActionDescriptorSuite;

typedef struct HostHandleSuite {
    HostHandle (*New)(int32_t size);
    void (*Dispose)(HostHandle handle);
    void (*SetLock)(HostHandle handle, HostBoolean lock, char** address, HostBoolean* oldLock);
    int32_t (*GetSize)(HostHandle handle);
} HostHandleSuite;

/* One colour of Convert8: four bytes in the order of the space (RGB: 0, red,
 * green, blue; CMYK: C, M, Y, K; gray: 0, 0, 0, gray). */
typedef struct HostColor8 {
    uint8_t c[4];
} HostColor8;

typedef struct HostColorSpaceSuite {
    /* Converts count colours in place from sourceSpace to resultSpace
     * (plugIncolorServices...Space numbers). */
    HostErr (*Convert8)(int32_t sourceSpace, int32_t resultSpace, HostColor8* colors, int16_t count);
} HostColorSpaceSuite;

typedef struct HostZStringSuite {
    /* A string from count UTF-16 units (the count may include a terminator). */
    HostErr (*MakeFromUnicode)(const uint16_t* units, size_t count, HostZString* string);
    /* UTF-16 units of the string including one terminating zero. */
    HostErr (*LengthAsUnicodeCString)(HostZString string, size_t* length);
    /* Copies at most size units, always zero-terminated. */
    HostErr (*AsUnicodeCString)(HostZString string, uint16_t* buffer, size_t size, HostBoolean mustBeTerminated);
    HostErr (*Release)(HostZString string);
} HostZStringSuite;

/* ---- Large documents --------------------------------------------------- */

/* 32-bit forms of the record's rectangles and sizes. Once the plug-in sets
 * PluginUsing32BitCoordinates, the host reads and writes only these. */
typedef struct BigDocumentStruct {
    int32_t PluginUsing32BitCoordinates;
    HostPoint32 imageSize32;
    HostRect32 filterRect32;
    HostRect32 inRect32;
    HostRect32 outRect32;
    HostRect32 maskRect32;
    HostPoint32 wholeSize32;
} BigDocumentStruct;

/* ---- The filter record ----------------------------------------------- */

typedef struct FilterRecord {
    HostAbortProc abortProc;
    HostProgressProc progressProc;
    HostHandle parameters;        /* kept by the host between runs for the plug-in */

    HostPoint16 imageSize;        /* the layer being filtered */
    int16_t planes;
    HostRect16 filterRect;        /* the area to filter */
    HostRGBColor background;
    HostRGBColor foreground;
    int32_t maxSpace;             /* bytes the plug-in may request at once */
    int32_t bufferSpace;

    HostRect16 inRect;            /* requested input */
    int16_t inLoPlane, inHiPlane;
    HostRect16 outRect;           /* requested output */
    int16_t outLoPlane, outHiPlane;
    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;

    HostBoolean isFloating;
    HostBoolean haveMask;         /* the document has a selection mask */
    HostBoolean autoMask;         /* the host masks the output by the selection */
    HostRect16 maskRect;          /* requested selection mask */
    void* maskData;
    int32_t maskRowBytes;

    int16_t imageMode;            /* plugInMode... */
    HostFixed inputRate;
    HostFixed maskRate;

    HostAdvanceStateProc advanceState;
    HostColorServicesProc colorServices;
    HostDisplayPixelsProc displayPixels;
    HandleProcs* handleProcs;
    BufferProcs* bufferProcs;
    PropertyProcs* propertyProcs;
    void* platformData;           /* HostPlatformData* */

    int16_t depth;                /* bits per sample: 8, 16 or 32 (0 means 8) */
    int16_t filterCase;           /* filterCase... */

    int16_t inLayerPlanes, inTransparencyMask, inNonLayerPlanes;
    int16_t outLayerPlanes, outTransparencyMask, outNonLayerPlanes;
    HostPoint16 wholeSize;        /* the whole document */

    HostDescriptorParameters* descriptorParameters;
    SPBasicSuite* sSPBasic;
    BigDocumentStruct* bigDocumentData;
} FilterRecord;

/* ---- The entry point --------------------------------------------------- */

/* The one function a filter module exports: called once per selector. The
 * outcome goes to *result (0 success, 1 ended without a report, negative
 * host errors). data is the host's per-plug-in slot. */
typedef void (*FilterEntryProc)(int16_t selector, FilterRecord* filterRecord, intptr_t* data, int16_t* result);

#define kFilterEntryPointName "DidoraEntryPoint"

#ifdef __cplusplus
}
#endif

#endif
