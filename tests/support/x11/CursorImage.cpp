// The pointer as the X server shows it now, for the Windows tests that look
// at the screen as a person does: the image's size, its hot spot and a hash
// of its pixels, on one line ("16x16 15,9 459f795e"), written into the file
// named by the argument. A host program, built with the host's compiler and
// started from the tests under Wine, which gives a Unix program no handle
// to wait on or to read from: the line appears whole under its name, or
// "error ..." does.
//   cursor-image OUTPUT
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The line for the image: size, hot spot and an FNV-1a hash of its pixels.
std::string Describe(const XFixesCursorImage& image) {
    uint32_t hash = 2166136261u;
    for (long i = 0; i < long(image.width) * long(image.height); ++i) {
        hash ^= uint32_t(image.pixels[i]);
        hash *= 16777619u;
    }
    char line[96];
    std::snprintf(line, sizeof line, "%ux%u %u,%u %08x", unsigned(image.width), unsigned(image.height),
                  unsigned(image.xhot), unsigned(image.yhot), unsigned(hash));
    return line;
}

std::string ShownImage() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return "error: no X display";
    int eventBase = 0;
    int errorBase = 0;
    std::string line = "error: the X server has no XFixes";
    if (XFixesQueryExtension(display, &eventBase, &errorBase)) {
        line = "error: no cursor image";
        if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
            line = Describe(*image);
            XFree(image);
        }
    }
    XCloseDisplay(display);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cursor-image OUTPUT\n");
        return 2;
    }
    const std::string output = argv[1];
    const std::string part = output + ".part";
    FILE* file = std::fopen(part.c_str(), "w");
    if (!file)
        return 1;
    const std::string line = ShownImage();
    const bool written = std::fprintf(file, "%s\n", line.c_str()) > 0;
    if (std::fclose(file) != 0 || !written)
        return 1;
    return std::rename(part.c_str(), output.c_str()) == 0 ? 0 : 1;
}
