// pixman, loaded at run time, as a reference peer for the blitter tests and benchmarks. The engine
// does not link it and its header wants its own include folder, so the few types and calls used
// here are declared from pixman's stable interface and resolved with dlopen.
#pragma once

#include <dlfcn.h>

#include <cstdint>

struct PixmanLibrary {
    struct Image; // pixman_image_t
    using Fixed = int32_t; // 16.16
    struct Transform {
        Fixed matrix[3][3];
    };
    struct Colour {
        uint16_t red, green, blue, alpha;
    };
    // pixman_box32_t and pixman_region32_t (the data pointer is pixman's own).
    struct Box32 {
        int32_t x1, y1, x2, y2;
    };
    struct Region32 {
        Box32 extents;
        void* data;
    };

    // Format codes: bpp << 24 | type << 16 | a << 12 | r << 8 | g << 4 | b.
    static constexpr uint32_t A8 = 8u << 24 | 1u << 16 | 8u << 12;
    static constexpr uint32_t R5G6B5 = 16u << 24 | 2u << 16 | 5u << 8 | 6u << 4 | 5u;
    static constexpr uint32_t X1R5G5B5 = 16u << 24 | 2u << 16 | 5u << 8 | 5u << 4 | 5u;

    enum Op : int {
        OpSrc = 0x01,
        OpOver = 0x03,
        OpAdd = 0x0c,
        OpMultiply = 0x30,
        OpScreen = 0x31,
        OpDarken = 0x33,
        OpLighten = 0x34,
        OpSoftLight = 0x38,
        OpDifference = 0x39,
    };
    static constexpr int FilterNearest = 3;

    Image* (*createBits)(uint32_t format, int width, int height, uint32_t* bits, int strideBytes) = nullptr;
    Image* (*createSolidFill)(const Colour* colour) = nullptr;
    int (*unref)(Image* image) = nullptr;
    int (*setTransform)(Image* image, const Transform* transform) = nullptr;
    int (*setFilter)(Image* image, int filter, const Fixed* params, int paramCount) = nullptr;
    void (*composite32)(int op, Image* src, Image* mask, Image* dst, int32_t srcX, int32_t srcY, int32_t maskX,
        int32_t maskY, int32_t dstX, int32_t dstY, int32_t width, int32_t height) = nullptr;
    void (*regionInit)(Region32* region) = nullptr;
    void (*regionInitRect)(Region32* region, int x, int y, unsigned width, unsigned height) = nullptr;
    void (*regionFini)(Region32* region) = nullptr;
    int (*regionUnion)(Region32* result, const Region32* a, const Region32* b) = nullptr;
    int (*regionUnionRect)(Region32* result, const Region32* source, int x, int y, unsigned width, unsigned height)
        = nullptr;
    int (*regionSubtract)(Region32* result, const Region32* minuend, const Region32* subtrahend) = nullptr;
    int (*regionIntersectRect)(Region32* result, const Region32* source, int x, int y, unsigned width,
        unsigned height) = nullptr;
    int (*regionNotEmpty)(const Region32* region) = nullptr;
    const Box32* (*regionExtents)(const Region32* region) = nullptr;

    // The loaded library, or null when libpixman-1 is not installed.
    static const PixmanLibrary* get()
    {
        static const PixmanLibrary* loaded = load();
        return loaded;
    }

    // A transform that mirrors a width x height picture: destination (x, y) samples source
    // (width - 1 - x, y) when mirrorX is set and (x, height - 1 - y) when mirrorY is set.
    static Transform mirror(int width, int height, bool mirrorX, bool mirrorY)
    {
        constexpr Fixed one = 1 << 16;
        Transform t = {};
        t.matrix[0][0] = mirrorX ? -one : one;
        t.matrix[0][2] = mirrorX ? width * one : 0;
        t.matrix[1][1] = mirrorY ? -one : one;
        t.matrix[1][2] = mirrorY ? height * one : 0;
        t.matrix[2][2] = one;
        return t;
    }

private:
    template <class F>
    static bool resolve(void* handle, F& function, const char* name)
    {
        function = reinterpret_cast<F>(dlsym(handle, name));
        return function != nullptr;
    }

    static const PixmanLibrary* load()
    {
        void* handle = dlopen("libpixman-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        static PixmanLibrary library;
        const bool ok = resolve(handle, library.createBits, "pixman_image_create_bits")
            && resolve(handle, library.createSolidFill, "pixman_image_create_solid_fill")
            && resolve(handle, library.unref, "pixman_image_unref")
            && resolve(handle, library.setTransform, "pixman_image_set_transform")
            && resolve(handle, library.setFilter, "pixman_image_set_filter")
            && resolve(handle, library.composite32, "pixman_image_composite32")
            && resolve(handle, library.regionInit, "pixman_region32_init")
            && resolve(handle, library.regionInitRect, "pixman_region32_init_rect")
            && resolve(handle, library.regionFini, "pixman_region32_fini")
            && resolve(handle, library.regionUnion, "pixman_region32_union")
            && resolve(handle, library.regionUnionRect, "pixman_region32_union_rect")
            && resolve(handle, library.regionSubtract, "pixman_region32_subtract")
            && resolve(handle, library.regionIntersectRect, "pixman_region32_intersect_rect")
            && resolve(handle, library.regionNotEmpty, "pixman_region32_not_empty")
            && resolve(handle, library.regionExtents, "pixman_region32_extents");
        return ok ? &library : nullptr;
    }
};
