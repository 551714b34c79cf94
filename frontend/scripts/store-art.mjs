// The phone-app card's pictures, drawn at build time into static/stores/: the
// QR code of the phone app's address and the four store badges (App Store and
// Google Play, Italian and English). The badges are drawn from SVG with a font
// file of the system (the Debian package fonts-dejavu-core), so the build
// needs no picture that someone made by hand.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { Resvg } from '@resvg/resvg-js';
import QRCode from 'qrcode';

const FONT_DIR = '/usr/share/fonts/truetype/dejavu';
export const BADGE_FONTS = [`${FONT_DIR}/DejaVuSans.ttf`, `${FONT_DIR}/DejaVuSans-Bold.ttf`];

/** The line above the store's name, by language. */
/** @type {Record<'it' | 'en', string>} */
const LEAD = { it: 'Scarica su', en: 'Download on' };
/** Each store's name and the badge's width (drawn at twice the 40 px it is shown at). */
/** @type {Record<'appstore' | 'play', { name: string; width: number }>} */
const STORES = {
	appstore: { name: 'App Store', width: 230 },
	play: { name: 'Google Play', width: 270 }
};
const HEIGHT = 80;

/**
 * The QR code of an address as SVG, dark on white with the usual quiet zone.
 * @param {string} address
 * @returns {Promise<string>}
 */
export function qrSvg(address) {
	return QRCode.toString(address, {
		type: 'svg',
		errorCorrectionLevel: 'M',
		margin: 4,
		color: { dark: '#000000', light: '#ffffff' }
	});
}

/** @param {string} text */
const escapeXml = (text) => text.replace(/[<>&"']/g, (c) => `&#${c.charCodeAt(0)};`);

/**
 * A store badge as SVG: the usual black rounded shape, the lead line and the store's name.
 * @param {'appstore' | 'play'} store
 * @param {'it' | 'en'} lang
 */
export function badgeSvg(store, lang) {
	const { name, width } = STORES[store];
	return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${HEIGHT}" viewBox="0 0 ${width} ${HEIGHT}">
<rect x="1" y="1" width="${width - 2}" height="${HEIGHT - 2}" rx="13" fill="#000000" stroke="#a6a6a6" stroke-width="2"/>
<text x="${width / 2}" y="31" text-anchor="middle" font-family="DejaVu Sans" font-size="16" fill="#ffffff">${escapeXml(LEAD[lang])}</text>
<text x="${width / 2}" y="62" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold" font-size="28" fill="#ffffff">${escapeXml(name)}</text>
</svg>`;
}

/**
 * An SVG drawn as PNG with the badge fonts only (never whatever the machine has).
 * @param {string} svg
 * @returns {Buffer}
 */
export function renderPng(svg) {
	const missing = BADGE_FONTS.filter((f) => !existsSync(f));
	if (missing.length > 0)
		throw new Error(`store badges: missing font ${missing.join(', ')} (install fonts-dejavu-core)`);
	return new Resvg(svg, {
		font: { loadSystemFonts: false, fontFiles: BADGE_FONTS, defaultFontFamily: 'DejaVu Sans' }
	})
		.render()
		.asPng();
}

/**
 * Writes the QR code and the four badges into `dir`.
 * @param {string} dir
 * @param {string} phoneAppUrl
 */
export async function writeStoreArt(dir, phoneAppUrl) {
	mkdirSync(dir, { recursive: true });
	writeFileSync(resolve(dir, 'quilo-app-qr.svg'), await qrSvg(phoneAppUrl));
	for (const store of /** @type {const} */ (['appstore', 'play']))
		for (const lang of /** @type {const} */ (['it', 'en']))
			writeFileSync(resolve(dir, `${store}-${lang}.png`), renderPng(badgeSvg(store, lang)));
}
