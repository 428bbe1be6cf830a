// SDL2's software renderer drawing the kit's sprites, the yardstick the
// draw benchmark holds the kit's own blitter against.
#include <SDL.h>

#include "kit/image_store.h"
#include "kit/kit_bench.h"
#include "kit/kit_internal.h"

namespace {

struct SdlTarget {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};

void Release(SdlTarget* target) {
    if (target->texture != nullptr) SDL_DestroyTexture(target->texture);
    if (target->renderer != nullptr) SDL_DestroyRenderer(target->renderer);
    if (target->surface != nullptr) SDL_FreeSurface(target->surface);
    delete target;
}

}  // namespace

void* KitBenchSdlRendererCreate(int imageHandle) {
    const KitImage* image = KitFindImage(imageHandle);
    if (image == nullptr) return nullptr;
    auto* target = new SdlTarget;
    target->width = image->width;
    target->height = image->height;
    // The kit's own frame layout, so both sides write the same bytes.
    target->surface = SDL_CreateRGBSurfaceWithFormat(0, kKitScreenWidth, kKitScreenHeight, 32,
                                                     SDL_PIXELFORMAT_RGB888);
    if (target->surface != nullptr) target->renderer = SDL_CreateSoftwareRenderer(target->surface);
    if (target->renderer != nullptr) {
        target->texture = SDL_CreateTexture(target->renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STATIC, image->width, image->height);
    }
    if (target->texture == nullptr ||
        SDL_UpdateTexture(target->texture, nullptr, image->pixels.data(),
                          image->width * static_cast<int>(sizeof(std::uint32_t))) != 0 ||
        SDL_SetTextureBlendMode(target->texture, SDL_BLENDMODE_BLEND) != 0) {
        Release(target);
        return nullptr;
    }
    return target;
}

void KitBenchSdlRendererDraw(void* handle, const int* xs, const int* ys, int count) {
    auto* target = static_cast<SdlTarget*>(handle);
    SDL_SetRenderDrawColor(target->renderer, 0, 0, 0, 255);
    SDL_RenderClear(target->renderer);
    for (int i = 0; i < count; ++i) {
        const SDL_Rect dst{xs[i], ys[i], target->width, target->height};
        SDL_RenderCopy(target->renderer, target->texture, nullptr, &dst);
    }
    // SDL batches the copies; the time only counts once they are drawn.
    SDL_RenderFlush(target->renderer);
}

unsigned KitBenchSdlRendererPixel(void* handle, int x, int y) {
    const auto* target = static_cast<SdlTarget*>(handle);
    const auto* row = static_cast<const std::uint8_t*>(target->surface->pixels) +
                      static_cast<long>(y) * target->surface->pitch;
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0x00FFFFFFu;
}

void KitBenchSdlRendererDestroy(void* handle) {
    if (handle != nullptr) Release(static_cast<SdlTarget*>(handle));
}
