// @vitest-environment node
// The phone-app card's pictures as the build draws them (scripts/store-art.mjs,
// run by the build before every test run): the QR code read back with a QR
// decoder, and the store badges drawn with their text on a dark shape.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { Resvg } from '@resvg/resvg-js';
import jsQR from 'jsqr';
import { describe, expect, it } from 'vitest';
import { appContext } from '$lib/app-context.generated';
import { badgeSvg, qrSvg, renderPng } from '../../../scripts/store-art.mjs';

const STORES_DIR = resolve(import.meta.dirname, '../../../static/stores');

/** An SVG drawn at a given width as RGBA pixels. */
function pixels(svg: string, width: number) {
	const image = new Resvg(svg, { fitTo: { mode: 'width', value: width } }).render();
	return { data: new Uint8ClampedArray(image.pixels), width: image.width, height: image.height };
}

const decode = (svg: string): string | null => {
	const { data, width, height } = pixels(svg, 400);
	return jsQR(data, width, height)?.data ?? null;
};

describe('the phone-app QR code', () => {
	it('built from the settings, reads back as the phone app address', () => {
		const built = readFileSync(resolve(STORES_DIR, 'quilo-app-qr.svg'), 'utf8');
		expect(appContext.phoneAppUrl).toMatch(/^https:\/\//);
		expect(decode(built)).toBe(appContext.phoneAppUrl);
	});

	it.each([
		'https://apps.apple.com/app/quilo/id6740000000',
		'https://play.google.com/store/apps/details?id=app.quilo.mobile&hl=it'
	])('carries %s unchanged', async (address) => {
		expect(decode(await qrSvg(address))).toBe(address);
	});
});

describe('the store badges', () => {
	/** Share of light and dark pixels inside the badge, and the corner's opacity. */
	function look(png: Buffer) {
		const width = png.readUInt32BE(16);
		const height = png.readUInt32BE(20);
		const wrapped = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"><image width="${width}" height="${height}" href="data:image/png;base64,${png.toString('base64')}"/></svg>`;
		const { data } = pixels(wrapped, width);
		let light = 0;
		let dark = 0;
		for (let y = 10; y < height - 10; y++)
			for (let x = 10; x < width - 10; x++) {
				const i = (y * width + x) * 4;
				const sum = data[i]! + data[i + 1]! + data[i + 2]!;
				if (data[i + 3]! > 200 && sum > 600) light++;
				if (data[i + 3]! > 200 && sum < 60) dark++;
			}
		const inside = (width - 20) * (height - 20);
		return { width, height, light: light / inside, dark: dark / inside, corner: data[3]! };
	}

	it.each([
		['appstore', 'it'],
		['appstore', 'en'],
		['play', 'it'],
		['play', 'en']
	])('%s-%s.png: a dark rounded badge with light text, 80 px high', (store, lang) => {
		const png = readFileSync(resolve(STORES_DIR, `${store}-${lang}.png`));
		const badge = look(png);
		expect(badge.height).toBe(80);
		expect(badge.width).toBeGreaterThan(200);
		expect(badge.corner).toBe(0);
		expect(badge.dark).toBeGreaterThan(0.6);
		expect(badge.light).toBeGreaterThan(0.05);
	});

	it('says "Scarica su" in Italian and "Download on" in English, with the store name', () => {
		expect(badgeSvg('appstore', 'it')).toMatch(/>Scarica su<[\s\S]*>App Store</);
		expect(badgeSvg('play', 'en')).toMatch(/>Download on<[\s\S]*>Google Play</);
		const it = readFileSync(resolve(STORES_DIR, 'play-it.png'));
		const en = readFileSync(resolve(STORES_DIR, 'play-en.png'));
		expect(it.equals(en)).toBe(false);
		expect(renderPng(badgeSvg('play', 'it')).equals(it)).toBe(true);
	});
});
