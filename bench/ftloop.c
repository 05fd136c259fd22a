/* FreeType's own time for what `Orvane --hint FONT --size ... --json` does
   over every glyph: each glyph loaded with its hinting (never the
   autohinter) at each size, interpreter version 40 unless told otherwise,
   on one thread. Prints the seconds spent in the loop alone, without
   start-up and without reading the file.

       ftloop FONT [SIZES] [VERSION] [ROUNDS]

   SIZES defaults to 8,9,10,11,12,13,14,16,18,20,24,36,48; the best of
   ROUNDS (default 1) rounds is printed. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_SIZES_H

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: ftloop FONT [SIZES] [VERSION] [ROUNDS]\n");
        return 2;
    }
    const char* sizeText = argc > 2 && argv[2][0] ? argv[2] : "8,9,10,11,12,13,14,16,18,20,24,36,48";
    FT_UInt version = argc > 3 ? (FT_UInt)atoi(argv[3]) : 40;
    int rounds = argc > 4 ? atoi(argv[4]) : 1;
    int sizes[64];
    int sizeCount = 0;
    for (const char* p = sizeText; *p && sizeCount < 64;) {
        sizes[sizeCount++] = atoi(p);
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library)) return 1;
    if (FT_Property_Set(library, "truetype", "interpreter-version", &version)) {
        fprintf(stderr, "ftloop: interpreter version %u is not available\n", version);
        return 1;
    }
    if (FT_New_Face(library, argv[1], 0, &face)) {
        fprintf(stderr, "ftloop: cannot open %s\n", argv[1]);
        return 1;
    }
    double best = -1;
    long failures = 0;
    for (int round = 0; round < (rounds > 0 ? rounds : 1); ++round) {
        double start = now();
        for (int s = 0; s < sizeCount; ++s) {
            /* A fresh size object per size, as the machine starts one. */
            FT_Size size;
            if (FT_New_Size(face, &size) || FT_Activate_Size(size)) return 1;
            if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)sizes[s])) return 1;
            for (FT_Long g = 0; g < face->num_glyphs; ++g)
                if (FT_Load_Glyph(face, (FT_UInt)g, FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP)) ++failures;
            FT_Done_Size(size);
        }
        double seconds = now() - start;
        if (best < 0 || seconds < best) best = seconds;
    }
    printf("%.6f s, %ld glyphs x %d sizes, %ld failed loads\n", best, face->num_glyphs, sizeCount, failures);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
