#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into tests/fuzz/corpus/<target>/.

The seeds are small, valid (or deliberately odd) files of every layout the
targets reach, so the fuzzer starts from the inside of each decoder. Run it
again after changing it; the files it writes are committed.
    tests/fuzz/make_seeds.py
"""
import ctypes
import os
import re
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
MASK = b"|MASK|"


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- images -------------------------------------------------------------

def png(w, h, colour_type, rows, bit_depth=8, extra=b""):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, bit_depth, colour_type, 0, 0, 0))
            + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def bmp24(w, h, pixels):
    row_bytes = (w * 3 + 3) & ~3
    body = b""
    for y in reversed(range(h)):
        row = b"".join(struct.pack("<BBB", p & 255, (p >> 8) & 255, (p >> 16) & 255) for p in pixels[y * w:(y + 1) * w])
        body += row + b"\0" * (row_bytes - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(body), 0, 0, 14 + len(info)) + info + body


def bmp32_bitfields(w, h, pixels):
    body = b"".join(struct.pack("<I", p) for y in reversed(range(h)) for p in pixels[y * w:(y + 1) * w])
    info = struct.pack("<IiiHHIIiiII", 56, w, -h, 1, 32, 3, len(body), 0, 0, 0, 0)
    info += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(body), 0, 0, 14 + len(info)) + info + body


def bmp8(w, h, indices, palette):
    row_bytes = (w + 3) & ~3
    body = b"".join(bytes(indices[y * w:(y + 1) * w]) + b"\0" * (row_bytes - w) for y in reversed(range(h)))
    pal = b"".join(struct.pack("<BBBB", c & 255, (c >> 8) & 255, (c >> 16) & 255, 0) for c in palette)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(body), 0, 0, len(palette), 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pal) + len(body), 0, 0, 14 + len(info) + len(pal)) + info + pal + body


def tga(w, h, image_type, depth, descriptor, body, id_field=b"", cmap=None):
    cmap_type, cmap_len, cmap_bits, cmap_body = 0, 0, 0, b""
    if cmap is not None:
        cmap_bits, entries = cmap
        cmap_type, cmap_len, cmap_body = 1, len(entries), b"".join(entries)
    header = struct.pack("<BBBHHBHHHHBB", len(id_field), cmap_type, image_type, 0, cmap_len, cmap_bits,
                         0, 0, w, h, depth, descriptor)
    return header + id_field + cmap_body + body


def dds_header(w, h, pf_flags, four_cc=b"\0\0\0\0", bits=0, masks=(0, 0, 0, 0)):
    d = b"DDS " + struct.pack("<IIIIIII", 124, 0x100F, h, w, 0, 0, 0) + b"\0" * 44
    d += struct.pack("<II", 32, pf_flags) + four_cc + struct.pack("<IIIII", bits, *masks)
    return d + struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)


def jpeg_16x8():
    # The 16x8 baseline JPEG of the kit's unit tests.
    text = open(os.path.join(HERE, "..", "unit", "kit_image_files.h")).read()
    body = text[text.index("inline Bytes Jpeg16x8()"):]
    body = body[:body.index("};")]
    return bytes(int(v, 16) for v in re.findall(r"0x([0-9a-f]{2})", body))


def with_app1(jpeg, body):
    # An APP1 segment put in right after the JFIF segment.
    at = 4 + struct.unpack(">H", jpeg[4:6])[0]
    return jpeg[:at] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[at:]


def exif_orientation(value, big_endian):
    order = ">" if big_endian else "<"
    tiff = (b"MM" if big_endian else b"II") + struct.pack(order + "HI", 42, 8)
    tiff += struct.pack(order + "H", 1) + struct.pack(order + "HHIHH", 0x0112, 3, 1, value, 0) + struct.pack(order + "I", 0)
    return b"Exif\0\0" + tiff


# An 8x8 CMYK JPEG as Photoshop writes it (inverted inks under an Adobe
# marker), written once with libjpeg (tests/image_corpus/corpus_tool).
JPEG_CMYK_ADOBE_8X8 = bytes.fromhex(
    "ffd8ffee000e41646f626500640000000000ffdb00430003020202020203020202030303030406040404040408060605"
    "0609080a0a090809090a0c0f0c0a0b0e0b09090d110d0e0f101011100a0c12131210130f101010ffc000140800080008"
    "044311004d11005911004b1100ffc4001f0000010501010101010100000000000000000102030405060708090a0bffc4"
    "00b5100002010303020403050504040000017d01020300041105122131410613516107227114328191a1082342b1c115"
    "52d1f02433627282090a161718191a25262728292a3435363738393a434445464748494a535455565758595a63646566"
    "6768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2"
    "c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9faffda000e0443004d005900"
    "4b00003f00eeff00e0a23ff313ff0081d777ff000511ff00989ffc0ebbbff8288ffcc4ff00e075ddff00c3c47fea3bff"
    "00912bffd9"
)


def bmp16_565(w, h, values):
    row_bytes = (w * 2 + 3) & ~3
    body = b"".join(struct.pack("<%dH" % w, *values[y * w:(y + 1) * w]) + b"\0" * (row_bytes - 2 * w)
                    for y in reversed(range(h)))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 16, 3, len(body), 0, 0, 0, 0) + struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(body), 0, 0, 14 + len(info)) + info + body


def bmp32_fourth_byte(w, h, pixels):
    body = b"".join(struct.pack("<I", p) for y in reversed(range(h)) for p in pixels[y * w:(y + 1) * w])
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 32, 0, len(body), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(body), 0, 0, 14 + len(info)) + info + body


RGB = [0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080]


def image_seeds():
    s = {}
    s["png_rgb_2x2"] = png(2, 2, 2, [b"\xff\0\0\0\xff\0", b"\0\0\xff\0\0\0"])
    s["png_rgba_3x1"] = png(3, 1, 6, [b"\xff\0\0\xff\0\xff\0\x80\0\0\0\0"])
    s["png_grey_1x1"] = png(1, 1, 0, [b"\x7f"])
    s["png_palette_trns_2x1"] = png(2, 1, 3, [b"\x00\x01"],
                                    extra=png_chunk(b"PLTE", b"\0\0\0\xff\x80\0") + png_chunk(b"tRNS", b"\0"))
    # Ancillary chunks before the image data: gamma, text, physical size.
    s["png_ancillary_2x2"] = png(2, 2, 2, [b"\x10\x20\x30\x40\x50\x60", b"\x70\x80\x90\xa0\xb0\xc0"],
                                 extra=png_chunk(b"gAMA", struct.pack(">I", 45455))
                                 + png_chunk(b"tEXt", b"Title\0veldrake")
                                 + png_chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)))
    s["png_16bit_1x1"] = png(1, 1, 2, [b"\xff\xff\x80\x00\x00\x01"], bit_depth=16)
    s["jpeg_16x8"] = jpeg_16x8()
    # The same scan under a frame header that claims 16384x4096: far too
    # little data for the size, so a decoder that fills in the rest takes
    # hundreds of megabytes for a file of 292 bytes.
    big = bytearray(s["jpeg_16x8"])
    sof = big.index(b"\xff\xc0")
    big[sof + 5:sof + 9] = struct.pack(">HH", 4096, 16384)
    s["jpeg_claims_16384x4096"] = bytes(big)
    s["bmp24_2x2"] = bmp24(2, 2, RGB[:4])
    s["bmp32_bitfields_2x1"] = bmp32_bitfields(2, 1, [0x80FF0000, 0xFF00FF00])
    s["bmp8_2x2"] = bmp8(2, 2, [0, 1, 1, 0], [0x000000, 0xFFFF00])
    # A JPEG turned by its EXIF orientation, one with XMP before its EXIF, and
    # CMYK; 16-bit PNG with alpha; 16-bit and 32-bit BMPs without alpha masks.
    s["jpeg_exif_6"] = with_app1(s["jpeg_16x8"], exif_orientation(6, False))
    s["jpeg_xmp_then_exif_8"] = with_app1(with_app1(s["jpeg_16x8"], exif_orientation(8, True)),
                                          b"http://ns.adobe.com/xap/1.0/\0<x/>")
    s["jpeg_cmyk_adobe_8x8"] = JPEG_CMYK_ADOBE_8X8
    s["png_16bit_grey_alpha_2x1"] = png(2, 1, 4, [b"\x12\x34\xff\xff\xab\xcd\x00\x80"], bit_depth=16)
    s["bmp16_565_2x2"] = bmp16_565(2, 2, [0xF800, 0x07E0, 0x2104, 0xC618])
    s["bmp32_fourth_byte_2x1"] = bmp32_fourth_byte(2, 1, [0x80FF0000, 0x0000FF00])
    return s


def tga_seeds():
    s = {}
    px24 = b"".join(struct.pack("<BBB", p & 255, (p >> 8) & 255, p >> 16) for p in RGB[:4])
    s["tga24_2x2"] = tga(2, 2, 2, 24, 0, px24)
    s["tga32_top_down_2x1"] = tga(2, 1, 2, 32, 0x28, b"\x00\x00\xff\x80\xff\x00\x00\xff")
    s["tga16_2x1"] = tga(2, 1, 2, 16, 0, struct.pack("<HH", 0x7C00, 0x03FF))
    s["tga24_rle_3x2"] = tga(3, 2, 10, 24, 0, b"\x82\x00\x00\xff" + b"\x02\x00\xff\x00\xff\x00\x00\x01\x02\x03")
    s["tga_grey_2x2"] = tga(2, 2, 3, 8, 0, b"\x00\x40\x80\xff")
    s["tga_grey_rle_4x1"] = tga(4, 1, 11, 8, 0x20, b"\x83\x7f")
    s["tga24_id_field_1x1"] = tga(1, 1, 2, 24, 0, b"\x10\x20\x30", id_field=b"veldrake")
    s["tga_mapped_2x1"] = tga(2, 1, 1, 8, 0, b"\x00\x01", cmap=(24, [b"\xff\0\0", b"\0\0\xff"]))
    s["tga_mapped_rle_3x1"] = tga(3, 1, 9, 8, 0, b"\x82\x01", cmap=(32, [b"\0\0\0\0", b"\0\xff\0\xff"]))
    return s


def dds_seeds():
    s = {}
    # DXT1: four colours; three colours with a transparent texel; a 5x3 image
    # whose edge blocks reach past it, their transparent texels outside.
    s["dxt1_4x4"] = dds_header(4, 4, 0x4, b"DXT1") + struct.pack("<HHI", 0xF800, 0x001F, 0xE4E4E4E4)
    s["dxt1_transparent_4x4"] = dds_header(4, 4, 0x4, b"DXT1") + struct.pack("<HHI", 0x001F, 0xF800, 0x0000003F)
    edge = struct.pack("<HHI", 0x001F, 0xF800, 0xC0000000)
    s["dxt1_edge_5x3"] = dds_header(5, 3, 0x4, b"DXT1") + edge + edge
    s["dxt3_4x4"] = dds_header(4, 4, 0x4, b"DXT3") + bytes(range(0, 128, 16)) + struct.pack("<HHI", 0x07E0, 0x0000, 0x1B1B1B1B)
    s["dxt5_8x4"] = dds_header(8, 4, 0x4, b"DXT5") + (b"\xff\x00" + b"\x88\x46\x2c\x88\x46\x2c" + struct.pack("<HHI", 0xFFFF, 0x0000, 0x55AA55AA)
                                                         + b"\x10\x80" + b"\xff" * 6 + struct.pack("<HHI", 0x8410, 0x0410, 0))
    argb = struct.pack("<IIII", 0x80FF0000, 0xFF00FF00, 0x000000FF, 0xFFFFFFFF)
    s["rgba32_2x2"] = dds_header(2, 2, 0x41, bits=32, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)) + argb
    s["rgb24_2x1"] = dds_header(2, 1, 0x40, bits=24, masks=(0xFF0000, 0xFF00, 0xFF, 0)) + b"\x01\x02\x03\xfd\xfe\xff"
    s["rgb565_in_32_2x1"] = dds_header(2, 1, 0x40, bits=32, masks=(0xF800, 0x07E0, 0x001F, 0)) + struct.pack("<II", 0xF81F, 0x07E0)
    # RGB masks beside the 8-bit palette flag: indices, refused.
    s["palette_flag_2x2"] = dds_header(2, 2, 0x60, bits=8, masks=(0xE0, 0x1C, 0x03, 0)) + b"\0\1\2\3"
    s["rgb_gap_masks_2x1"] = dds_header(2, 1, 0x41, bits=32, masks=(0x0F0F, 0xF0F00000, 0x00F000F0, 0x000F0000)) + struct.pack("<II", 0xFFFFFFFF, 0x0A0A0A0A)
    return s


def ini_seeds():
    return {
        "bench": b"[Veldrake]\nFpsFlag=1\nWindowMode=0\n",
        "crlf": b"[Veldrake]\r\nFpsFlag=0\r\nWindowMode=1\r\n",
        "cr_only": b"[Veldrake]\rFpsFlag=1\rWindowMode=1\r",
        "others_around": b"; settings\n[Other]\nKey=5\n\n[veldrake]\n# the flag\nfpsflag = 2 \n\n[Last]\nx=y",
        "padded": b"[ Veldrake ]\n  FpsFlag  =   1   \nWindowMode=\n",
        "repeated": b"[Veldrake]\nFpsFlag=3\nFpsFlag=4\n[Veldrake]\nWindowMode=7\n",
        "odd_values": b"[Veldrake]\nFpsFlag=-2147483649\nWindowMode=+12abc\n[a]b]\nk]=0x10\n",
        "no_section": b"FpsFlag=1\nWindowMode=1",
        "empty": b"",
    }


# ---- lab recordings -----------------------------------------------------

def xxh64(data):
    lib = ctypes.CDLL("libxxhash.so.0")
    lib.XXH64.restype = ctypes.c_uint64
    lib.XXH64.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint64]
    return lib.XXH64(data, len(data), 0)


def varuint(v):
    out = b""
    while v >= 0x80:
        out += bytes([(v & 0x7F) | 0x80])
        v >>= 7
    return out + bytes([v])


def text(s):
    return struct.pack("<H", len(s)) + s


def recording(runs, interval, checkpoints, blocks, version=1, seal=True):
    frames = sum(length for _, length in runs)
    d = b"VLDRKREC" + struct.pack("<I", version) + text(b"0.1.0") + text(b"libQuorvane.so")
    d += struct.pack("<QQII", 0x0123456789ABCDEF, 0xFEDCBA9876543210, frames, interval)
    d += struct.pack("<I", len(runs)) + b"".join(bytes([pad]) + varuint(n) for pad, n in runs)
    d += struct.pack("<I", len(checkpoints))
    d += b"".join(struct.pack("<IQQQQ", f, f * 11, f * 13, f * 17, f * 19) for f in checkpoints)
    d += struct.pack("<I", len(blocks)) + b"".join(struct.pack("<I", len(b)) + b for b in blocks)
    return d + struct.pack("<Q", xxh64(d) if seal else 0)


def value_blocks(checkpoints):
    # Each block: the value count, then zlib of the values less the
    # checkpoint before's, in wrapping 32-bit arithmetic.
    blocks, before = [], []
    for values in checkpoints:
        delta = [(v - (before[i] if i < len(before) else 0)) & 0xFFFFFFFF for i, v in enumerate(values)]
        raw = struct.pack("<%dI" % len(delta), *delta)
        blocks.append(struct.pack("<I", len(delta)) + zlib.compress(raw))
        before = values
    return blocks


def recording_seeds():
    player = [200000, 400000, 32000, 32000, 6000, 6000, 1, 0, 0]
    boss = [200000, 80000, 64000, 64000, 40000, 40000, 1, 7, 1]
    shot = [210000, 90000, 8000, 8000, 4000, 4000, 1, 0, 3]
    checkpoints = [[9, 1, 9, 10] + player + [0] + boss + [1] + shot,
                 [9, 10, 9, 1] + player + [1] + shot + boss + [0],
                 [9, 1, 9, 1] + player + [0] + boss + [0]]
    runs = [(0x10, 100), (0x11, 30)]
    return {
        "empty": recording([], 60, [], []),
        "with_values": recording(runs, 60, [60, 120, 130], value_blocks(checkpoints)),
        "hashes_only": recording(runs, 60, [60, 120, 130], []),
        "one_frame_each": recording([(0, 1), (1, 1), (0x3F, 1), (2, 1)], 3, [3, 4], []),
        "long_run": recording([(0x08, 40000)], 20000, [20000, 40000], []),
        "future_version": recording([], 60, [], [], version=2),
        "bad_checksum": recording(runs, 60, [60, 120, 130], [], seal=False),
    }


def main():
    images = image_seeds()
    tgas = tga_seeds()
    ddss = dds_seeds()
    for name, data in list(images.items()) + list(tgas.items()) + list(ddss.items()):
        put("fuzz_image_load", name, data)
    # Image and mask pairs: same size, another size, a mask in another format,
    # a damaged mask.
    put("fuzz_image_load", "mask_png_png", images["png_rgb_2x2"] + MASK + png(2, 2, 0, [b"\x00\xff", b"\x80\x40"]))
    put("fuzz_image_load", "mask_png_bmp", images["png_rgb_2x2"] + MASK + images["bmp24_2x2"])
    put("fuzz_image_load", "mask_tga_wrong_size", tgas["tga24_2x2"] + MASK + images["png_grey_1x1"])
    put("fuzz_image_load", "mask_dds_damaged", ddss["dxt1_4x4"] + MASK + images["png_rgb_2x2"][:30])
    # The damaged PNGs that hung the load (tests/fuzz/findings/) stay seeds,
    # so the hang cannot come back unseen.
    for name in ("png_cut_after_gama_header", "png_cut_in_text_chunk", "png_chunk_longer_than_file"):
        with open(os.path.join(HERE, "findings", "image_load-" + name), "rb") as f:
            put("fuzz_image_load", name, f.read())
    for name, data in tgas.items():
        put("fuzz_tga_decode", name, data)
    for name, data in ddss.items():
        put("fuzz_dds_decode", name, data)
    # The settings targets read their choices from the input's last bytes:
    # the names (last byte), then for the writer the value and whether the
    # file exists (the byte before).
    for name, text in ini_seeds().items():
        put("fuzz_ini_read", name, text + b"\x00")
        put("fuzz_ini_read", name + "_window", text + b"\x01")
        put("fuzz_ini_write", name, text + b"\x01\x00")
        put("fuzz_ini_write", name + "_padded_value", text + b"\x04\x01")
    put("fuzz_ini_write", "missing_file", b"\x81\x00")
    for name, data in recording_seeds().items():
        put("fuzz_recording", name, data)
    # A real fight: the boss template's committed recording.
    with open(os.path.join(HERE, "..", "..", "bosses", "template", "recordings", "fight.vrec"), "rb") as f:
        put("fuzz_recording", "template_fight", f.read())


if __name__ == "__main__":
    main()
