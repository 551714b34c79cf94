// Reads the pixels of a PNG as WebDriver screenshots come (8 bits per sample,
// RGB or RGBA, not interlaced): enough to check what a page drew.
import { inflateSync } from 'node:zlib';

/** { width, height, pixel(x, y) -> [r, g, b] } of a PNG's bytes. */
export function readPng(bytes) {
	if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
	let at = 8;
	let header;
	const data = [];
	while (at < bytes.length) {
		const length = bytes.readUInt32BE(at);
		const type = bytes.toString('latin1', at + 4, at + 8);
		const chunk = bytes.subarray(at + 8, at + 8 + length);
		if (type === 'IHDR') header = chunk;
		else if (type === 'IDAT') data.push(chunk);
		at += 12 + length;
	}
	const width = header.readUInt32BE(0);
	const height = header.readUInt32BE(4);
	const [depth, colour, , , interlace] = header.subarray(8, 13);
	const channels = { 2: 3, 6: 4 }[colour];
	if (depth !== 8 || !channels || interlace !== 0)
		throw new Error(`unsupported PNG (depth ${depth}, colour ${colour}, interlace ${interlace})`);
	const raw = inflateSync(Buffer.concat(data));
	const stride = width * channels;
	const out = Buffer.alloc(height * stride);
	for (let y = 0; y < height; y++) {
		const filter = raw[y * (stride + 1)];
		const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
		for (let x = 0; x < stride; x++) {
			const a = x >= channels ? out[y * stride + x - channels] : 0;
			const b = y > 0 ? out[(y - 1) * stride + x] : 0;
			const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
			let value = line[x];
			if (filter === 1) value += a;
			else if (filter === 2) value += b;
			else if (filter === 3) value += (a + b) >> 1;
			else if (filter === 4) {
				const p = a + b - c;
				const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
				value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
			}
			out[y * stride + x] = value & 0xff;
		}
	}
	return {
		width,
		height,
		pixel: (x, y) => [...out.subarray(y * stride + x * channels, y * stride + x * channels + 3)]
	};
}

/** The share of pixels within `tolerance` of the colour `[r, g, b]`. */
export function shareOf(image, [r, g, b], tolerance = 24) {
	let near = 0;
	for (let y = 0; y < image.height; y++)
		for (let x = 0; x < image.width; x++) {
			const [pr, pg, pb] = image.pixel(x, y);
			if (
				Math.abs(pr - r) <= tolerance &&
				Math.abs(pg - g) <= tolerance &&
				Math.abs(pb - b) <= tolerance
			)
				near++;
		}
	return near / (image.width * image.height);
}
