#!/usr/bin/env bash
# Writes the image corpus: one picture in every kind of PNG, JPEG, BMP, TGA
# and DDS that ImageMagick writes (and, through corpus_tool, JPEGs with an
# EXIF orientation and CMYK JPEGs as Photoshop and plain writers leave them),
# each beside ImageMagick's own decode of it to 8-bit RGBA.
#   make_corpus.sh CONVERT CORPUS_TOOL OUTDIR
# OUTDIR/corpus.txt has a line a variant:
#   FILE KIND WIDTH HEIGHT ALPHA RULE
# KIND is what the file's header must say (the test reads it back, so a tool
# that writes another kind than asked is caught); WIDTH and HEIGHT are the
# tool's, as shown (EXIF and TGA origin applied); ALPHA is whether the image
# has an alpha channel; RULE is "exact", or the name of one of the tool's
# known misreadings that the test undoes (see image_corpus_test.cpp).
# FILE.rgba is the tool's decode. The corpus is written beside OUTDIR and
# moved into place whole, so a failed run leaves no half corpus behind.
set -euo pipefail
[[ $# -eq 3 ]] || { echo "usage: make_corpus.sh CONVERT CORPUS_TOOL OUTDIR" >&2; exit 2; }
convert=$1
tool=$(realpath "$2")
out=$(realpath -m "$3")
mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$(dirname "$out")/.corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The picture: ImageMagick's built-in rose photograph, 45x29 so that no side
# is a whole number of JPEG blocks, DXT blocks or BMP row words, with a
# black and a white square and an alpha ramp from clear at the left to
# opaque at the right. Kept at 16 bits so the 16-bit kinds carry real low
# bytes. The DDS kinds with mipmaps need a power of two: 64x32.
"$convert" rose: -resize '45x29!' -fill black -draw 'rectangle 2,20 6,24' -fill white \
  -draw 'rectangle 38,2 41,5' \( -size 29x45 gradient:black-white -rotate 270 \) -alpha off \
  -compose CopyOpacity -composite -depth 16 PNG64:picture.png
"$convert" picture.png -resize '64x32!' -depth 16 PNG64:picture64.png
"$convert" picture.png -alpha off -colorspace CMYK -depth 8 cmyk:picture.cmyk

# No dates or background chunks: the PNGs differ only where their kinds do.
png=(-define png:exclude-chunks=date,time,bKGD)
opaque=(picture.png -alpha off)

# Records FILE in the manifest with the tool's decode of it. RULE, ALPHA
# (yes, no, or "tool" for what the tool says) and REFERENCE (arguments for
# the tool's decode) may be set for one call.
record() {
  local file=$1 kind=$2
  local -a size
  read -r -a size < <("$convert" "$file" -auto-orient -format '%w %h %A\n' info:)
  local alpha=${ALPHA:-tool}
  if [[ $alpha == tool ]]; then
    case ${size[2]} in True|Blend) alpha=yes ;; *) alpha=no ;; esac
  fi
  # shellcheck disable=SC2086  # REFERENCE is a list of arguments
  "$convert" "$file" -auto-orient ${REFERENCE:-} -depth 8 "rgba:$file.rgba"
  echo "$file $kind ${size[0]} ${size[1]} $alpha ${RULE:-exact}" >>corpus.txt
}

# variant FILE KIND OUTPUT-PREFIX CONVERT-ARGUMENTS...: writes FILE with the
# tool, then records it.
variant() {
  local file=$1 kind=$2 prefix=$3
  shift 3
  "$convert" "$@" "$prefix$file"
  record "$file" "$kind"
}

# ---- PNG: every colour type and depth, transparency chunks, interlacing --
for bits in 1 2 4 8; do
  variant "png_palette_${bits}bit.png" "png-palette-${bits}bit" PNG: "${opaque[@]}" +dither \
    -colors $((1 << bits)) "${png[@]}" -define png:bit-depth=$bits -define png:color-type=3
done
variant png_palette_8bit_trns.png png-palette-8bit-trns PNG8: picture.png +dither -colors 64 "${png[@]}"
variant png_palette_4bit_interlaced.png png-palette-4bit-interlaced PNG: "${opaque[@]}" +dither \
  -colors 16 -interlace PNG "${png[@]}" -define png:bit-depth=4 -define png:color-type=3
for bits in 1 2 4 8 16; do
  variant "png_grey_${bits}bit.png" "png-grey-${bits}bit" PNG: "${opaque[@]}" -colorspace Gray \
    "${png[@]}" -define png:bit-depth=$bits -define png:color-type=0
done
variant png_grey_8bit_trns.png png-grey-8bit-trns PNG: "${opaque[@]}" -colorspace Gray -depth 8 \
  -transparent 'gray(20%)' "${png[@]}" -define png:color-type=0
for bits in 8 16; do
  variant "png_grey_alpha_${bits}bit.png" "png-greyalpha-${bits}bit" PNG: picture.png -colorspace Gray \
    "${png[@]}" -define png:bit-depth=$bits -define png:color-type=4
done
variant png_rgb_8bit.png png-rgb-8bit PNG24: "${opaque[@]}" "${png[@]}"
variant png_rgb_16bit.png png-rgb-16bit PNG48: "${opaque[@]}" "${png[@]}"
variant png_rgb_8bit_trns.png png-rgb-8bit-trns PNG24: "${opaque[@]}" -fill '#ff00ff' \
  -draw 'rectangle 20,10 24,14' -transparent '#ff00ff' "${png[@]}"
variant png_rgba_8bit.png png-rgba-8bit PNG32: picture.png "${png[@]}"
variant png_rgba_16bit.png png-rgba-16bit PNG64: picture.png "${png[@]}"
variant png_rgba_8bit_interlaced.png png-rgba-8bit-interlaced PNG32: picture.png -interlace PNG "${png[@]}"
variant png_rgba_16bit_interlaced.png png-rgba-16bit-interlaced PNG64: picture.png -interlace PNG "${png[@]}"

# ---- JPEG: subsampling, progressive, grey, CMYK, orientation -------------
# (ImageMagick 6 writes no arithmetic coding.)
variant jpeg_420.jpg jpeg-baseline-3c-2x2 JPEG: "${opaque[@]}" -quality 90 -sampling-factor 2x2
variant jpeg_422.jpg jpeg-baseline-3c-2x1 JPEG: "${opaque[@]}" -quality 90 -sampling-factor 2x1
variant jpeg_440.jpg jpeg-baseline-3c-1x2 JPEG: "${opaque[@]}" -quality 90 -sampling-factor 1x2
variant jpeg_444.jpg jpeg-baseline-3c-1x1 JPEG: "${opaque[@]}" -quality 90 -sampling-factor 1x1
variant jpeg_411.jpg jpeg-baseline-3c-4x1 JPEG: "${opaque[@]}" -quality 90 -sampling-factor 4x1
variant jpeg_low_quality.jpg jpeg-baseline-3c-2x2 JPEG: "${opaque[@]}" -quality 10 \
  -define jpeg:optimize-coding=true
variant jpeg_progressive_420.jpg jpeg-progressive-3c-2x2 JPEG: "${opaque[@]}" -interlace JPEG \
  -sampling-factor 2x2
variant jpeg_progressive_444.jpg jpeg-progressive-3c-1x1 JPEG: "${opaque[@]}" -interlace JPEG \
  -sampling-factor 1x1
variant jpeg_grey.jpg jpeg-baseline-1c-1x1 JPEG: "${opaque[@]}" -colorspace Gray
variant jpeg_grey_progressive.jpg jpeg-progressive-1c-1x1 JPEG: "${opaque[@]}" -colorspace Gray \
  -interlace JPEG
# ImageMagick writes CMYK as YCCK under an Adobe marker (transform 2).
variant jpeg_cmyk_ycck.jpg jpeg-baseline-4c-1x1-adobe2 JPEG: "${opaque[@]}" -colorspace CMYK -quality 92
# Inks stored as they are (transform 0), inverted under the marker as
# Photoshop writes them, and plainly without one. The tool takes every CMYK
# JPEG for inverted inks; told to negate the plain file's inks, it reads
# them as the kit does.
"$tool" cmyk picture.cmyk 45 29 jpeg_cmyk_adobe.jpg adobe
record jpeg_cmyk_adobe.jpg jpeg-baseline-4c-1x1-adobe0
"$tool" cmyk picture.cmyk 45 29 jpeg_cmyk_plain.jpg plain
REFERENCE=-negate record jpeg_cmyk_plain.jpg jpeg-baseline-4c-1x1
# Every orientation, in both byte orders; shown as the tool's -auto-orient
# turns them.
"$convert" "${opaque[@]}" -quality 90 -sampling-factor 2x2 JPEG:oriented.jpg
for orientation in 1 2 3 4 5 6 7 8; do
  for order in II MM; do
    [[ $orientation -ne 1 && $order == MM && $((orientation % 2)) -eq 0 ]] && continue
    [[ $orientation -ne 1 && $order == II && $((orientation % 2)) -eq 1 ]] && continue
    file=jpeg_exif_${orientation}_${order}.jpg
    "$tool" exif oriented.jpg "$file" "$orientation" "$order"
    record "$file" "jpeg-baseline-3c-2x2-exif$orientation"
  done
done

# ---- BMP: OS/2 (BMP2), Windows 3 (BMP3) and v5 headers, RLE8, 16-bit masks
for kind in BMP2:os2 BMP3:v3; do
  prefix=${kind%%:*}: header=${kind#*:}
  lower=$(echo "${prefix%:}" | tr 'A-Z' 'a-z')
  variant "${lower}_1bit.bmp" "bmp-$header-1bit-rgb" "$prefix" "${opaque[@]}" -monochrome
  variant "${lower}_4bit.bmp" "bmp-$header-4bit-rgb" "$prefix" "${opaque[@]}" -type Palette +dither -colors 16
  variant "${lower}_8bit.bmp" "bmp-$header-8bit-rgb" "$prefix" "${opaque[@]}" -type Palette -colors 256 \
    -compress None
  variant "${lower}_24bit.bmp" "bmp-$header-24bit-rgb" "$prefix" "${opaque[@]}"
done
variant bmp3_8bit_rle.bmp bmp-v3-8bit-rle8 BMP3: "${opaque[@]}" -type Palette -colors 256 -compress RLE
# Alpha in the fourth byte of a 32-bit pixel, without masks.
variant bmp3_32bit_alpha.bmp bmp-v3-32bit-rgb BMP3: picture.png -define bmp3:alpha=true
variant bmp5_8bit.bmp bmp-v5-8bit-rgb BMP: "${opaque[@]}" -type Palette -colors 256 -compress None
variant bmp5_8bit_rle.bmp bmp-v5-8bit-rle8 BMP: "${opaque[@]}" -type Palette -colors 256 -compress RLE
variant bmp5_24bit.bmp bmp-v5-24bit-rgb BMP: "${opaque[@]}"
variant bmp5_32bit_alpha.bmp bmp-v5-32bit-bitfields BMP: picture.png
variant bmp5_rgb565.bmp bmp-v5-16bit-bitfields BMP: "${opaque[@]}" -define bmp:subtype=RGB565
variant bmp5_rgb555.bmp bmp-v5-16bit-bitfields BMP: "${opaque[@]}" -define bmp:subtype=RGB555
# Over 65,536 pixels the kit reads 16-bit pixels through a table of every
# value; the same picture, larger.
variant bmp5_rgb565_large.bmp bmp-v5-16bit-bitfields BMP: "${opaque[@]}" -resize '320x240!' \
  -define bmp:subtype=RGB565
# The tool reads a 1-bit alpha as 128 and 4-bit channels as the value times
# 16 (15 as 240); the test undoes exactly that before comparing.
RULE=tool-reads-1bit-alpha-as-half variant bmp5_argb1555.bmp bmp-v5-16bit-bitfields BMP: picture.png \
  -define bmp:subtype=ARGB1555
RULE=tool-reads-4bit-as-shifted variant bmp5_argb4444.bmp bmp-v5-16bit-bitfields BMP: picture.png \
  -define bmp:subtype=ARGB4444

# ---- TGA: true colour, grey and colour-mapped, each plain and run-length ----
# Written with the rows top first: with no orientation the tool says
# bottom-left origin all the same, so those files show upside down in every
# reader that honours the origin, the tool's own -auto-orient included.
for compress in None RLE; do
  suffix=$([[ $compress == RLE ]] && echo _rle || true)
  rle=$([[ $compress == RLE ]] && echo -rle || true)
  variant "tga_24bit$suffix.tga" "tga-truecolour$rle-24bit-bottomleft" TGA: "${opaque[@]}" -compress $compress
  variant "tga_32bit$suffix.tga" "tga-truecolour$rle-32bit-alpha8-bottomleft" TGA: picture.png -compress $compress
  variant "tga_grey$suffix.tga" "tga-grey$rle-8bit-bottomleft" TGA: "${opaque[@]}" -colorspace Gray \
    -compress $compress
  variant "tga_mapped$suffix.tga" "tga-mapped$rle-8bit-map24-bottomleft" TGA: "${opaque[@]}" -type Palette \
    -colors 200 -compress $compress
done
variant tga_24bit_top_left.tga tga-truecolour-24bit-topleft TGA: "${opaque[@]}" -orient TopLeft
variant tga_32bit_rle_top_left.tga tga-truecolour-rle-32bit-alpha8-topleft TGA: picture.png -orient TopLeft \
  -compress RLE

# ---- DDS: uncompressed, DXT1, DXT5, with and without mipmaps ------------
# The tool gives an uncompressed DDS an alpha channel even when its header
# has no alpha flag; every pixel is opaque, and the kit, going by the
# header, gives it none.
ALPHA=no variant dds_rgb.dds dds-rgb24-mips1 DDS: "${opaque[@]}" -define dds:compression=none \
  -define dds:mipmaps=0
variant dds_argb.dds dds-argb32-mips1 DDS: picture.png -define dds:compression=none -define dds:mipmaps=0
variant dds_dxt1.dds dds-dxt1-mips1 DDS: "${opaque[@]}" -define dds:compression=dxt1 -define dds:mipmaps=0
variant dds_dxt5.dds dds-dxt5-mips1 DDS: picture.png -define dds:compression=dxt5 -define dds:mipmaps=0
variant dds_argb_mipmaps.dds dds-argb32-mips7 DDS: picture64.png -define dds:compression=none
variant dds_dxt1_mipmaps.dds dds-dxt1-mips7 DDS: picture64.png -alpha off -define dds:compression=dxt1
variant dds_dxt5_mipmaps.dds dds-dxt5-mips7 DDS: picture64.png -define dds:compression=dxt5
variant dds_dxt5_2_mipmaps.dds dds-dxt5-mips3 DDS: picture64.png -define dds:compression=dxt5 \
  -define dds:mipmaps=2

rm -f picture.png picture64.png picture.cmyk oriented.jpg
rm -rf "$out"
mv "$work" "$out"
trap - EXIT
