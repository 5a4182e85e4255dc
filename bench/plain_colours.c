/* The plainest program that does what common_colours does, to time the
 * command against on small images, where starting the process and opening
 * files cost more than the pixels. It runs the command's steps with the
 * same file work: the first input read three times and the second twice,
 * each whole with stdio; one pass over the pixels in each step, column by
 * column; each output the input's bytes, painted in place and written with
 * fwrite. It checks the signature, the depth and that the pixels lie in the
 * file, and nothing else: no safe replacement of an output, no signal
 * handling, no check that an output names an input.
 *
 *   plain_colours FIRST SECOND
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { LEVELS = 33, UNSEEN = 0, IN_FIRST = 1, COMMON = 2 };

/* The colour cube as the command holds it, a 32-bit integer a cell. */
static int cube[LEVELS][LEVELS][LEVELS];

struct image {
    unsigned char *bytes;
    long length;
    unsigned long offset, width, height, depth, row_size;
};

static unsigned long read_le(const unsigned char *at, int count) {
    unsigned long value = 0;
    while (count-- > 0) value = value << 8 | at[count];
    return value;
}

static void fail(const char *what) {
    fprintf(stderr, "plain_colours: %s\n", what);
    exit(1);
}

static struct image load(const char *name) {
    struct image image;
    FILE *file = fopen(name, "rb");
    if (file == NULL) fail("cannot open an input");
    fseek(file, 0, SEEK_END);
    image.length = ftell(file);
    fseek(file, 0, SEEK_SET);
    if (image.length < 30) fail("truncated input");
    image.bytes = malloc((size_t)image.length);
    if (image.bytes == NULL) fail("out of memory");
    if (fread(image.bytes, 1, (size_t)image.length, file) != (size_t)image.length) fail("cannot read an input");
    fclose(file);
    if (image.bytes[0] != 'B' || image.bytes[1] != 'M') fail("not a BMP file");
    image.offset = read_le(image.bytes + 10, 4);
    image.width = read_le(image.bytes + 18, 4);
    image.height = read_le(image.bytes + 22, 4);
    image.depth = read_le(image.bytes + 28, 2);
    if (image.depth != 24 && image.depth != 32) fail("unsupported depth");
    image.row_size = (image.depth * image.width + 31) / 32 * 4;
    if (image.width > 0 && image.height > 0 &&
        image.offset + (image.height - 1) * image.row_size + image.width * (image.depth / 8) > (unsigned long)image.length)
        fail("truncated input");
    return image;
}

static unsigned char *pixel(const struct image *image, unsigned long x, unsigned long y) {
    return image->bytes + image->offset + y * image->row_size + x * (image->depth / 8);
}

static int *cell(const unsigned char *bgr) {
    return &cube[(bgr[2] + 1) >> 3][(bgr[1] + 1) >> 3][(bgr[0] + 1) >> 3];
}

/* The input with the pixels whose cell is (or, with paint_common 0, is
 * not) common painted white, written to name. */
static void save_painted(const char *input, int paint_common, const char *name) {
    struct image image = load(input);
    FILE *file;
    unsigned long x, y;
    for (x = 0; x < image.width; ++x)
        for (y = 0; y < image.height; ++y) {
            unsigned char *at = pixel(&image, x, y);
            if ((*cell(at) == COMMON) == (paint_common != 0)) at[0] = at[1] = at[2] = 255;
        }
    file = fopen(name, "wb");
    if (file == NULL) fail("cannot create an output");
    if (fwrite(image.bytes, 1, (size_t)image.length, file) != (size_t)image.length || fclose(file) != 0)
        fail("cannot write an output");
    free(image.bytes);
}

static char *joined(const char *a, const char *b, const char *suffix) {
    char *name = malloc(strlen(a) + strlen(b) + strlen(suffix) + 1);
    if (name == NULL) fail("out of memory");
    strcpy(name, a);
    strcat(name, b);
    strcat(name, suffix);
    return name;
}

int main(int argc, char **argv) {
    struct image image;
    const char *first, *second;
    unsigned long x, y;
    if (argc < 3) fail("usage: plain_colours FIRST SECOND");
    first = joined(argv[1], "", ".bmp");
    second = joined(argv[2], "", ".bmp");

    image = load(first);
    for (x = 0; x < image.width; ++x)
        for (y = 0; y < image.height; ++y) *cell(pixel(&image, x, y)) = IN_FIRST;
    free(image.bytes);

    image = load(second);
    for (x = 0; x < image.width; ++x)
        for (y = 0; y < image.height; ++y) {
            const unsigned char *at = pixel(&image, x, y);
            int *seen = cell(at);
            if (*seen == IN_FIRST) {
                *seen = COMMON;
                printf("Found %i %i %i\n", at[2], at[1], at[0]);
            }
        }
    free(image.bytes);
    if (fflush(stdout) != 0) fail("cannot write standard output");

    save_painted(first, 0, joined(argv[1], argv[2], ".bmp"));
    save_painted(first, 1, joined(argv[1], "", "_clear.bmp"));
    save_painted(second, 1, joined(argv[2], "", "_clear.bmp"));
    return 0;
}
