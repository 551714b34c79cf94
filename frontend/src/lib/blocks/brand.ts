// The brand blocks' rules without any drawing: colour values for screen and
// print, the text colour on a swatch, the checks of the dialogs, the CSS of a
// type style, the proposed scale and the web-font stylesheet address.
import { type BlockItem, isRecord } from './types';

export const HEX = /^#[0-9a-fA-F]{6}$/;

export interface Colour {
	item: BlockItem;
	name: string;
	hex: string;
	role: string;
	share: number | null;
	cmyk: string | null;
	pantone: string;
}

const str = (v: unknown): string => (typeof v === 'string' ? v : '');
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export function readColour(item: BlockItem): Colour {
	const d = item.data;
	const hex = str(d.hex);
	return {
		item,
		name: str(d.name),
		hex: HEX.test(hex) ? hex.toUpperCase() : '#000000',
		role: str(d.role),
		share: num(d.share),
		cmyk: str(d.cmyk).trim() || null,
		pantone: str(d.pantone)
	};
}

export const byPositionThenCreated = (a: { item: BlockItem }, b: { item: BlockItem }): number =>
	a.item.position - b.item.position || a.item.createdAt - b.item.createdAt;

const channels = (hex: string): [number, number, number] => [
	parseInt(hex.slice(1, 3), 16),
	parseInt(hex.slice(3, 5), 16),
	parseInt(hex.slice(5, 7), 16)
];
const unit = (hex: string): [number, number, number] => {
	const [r, g, b] = channels(hex);
	return [r / 255, g / 255, b / 255];
};

/** "R G B" in decimal. */
export const rgbOf = (hex: string): string => channels(hex).join(' ');

/** The computed CMYK, "C M Y K" in percent. */
export function cmykOf(hex: string): string {
	const [r, g, b] = unit(hex);
	const k = 1 - Math.max(r, g, b);
	if (k >= 1) return '0 0 0 100';
	const part = (c: number) => Math.round(((1 - c - k) / (1 - k)) * 100);
	return [part(r), part(g), part(b), Math.round(k * 100)].join(' ');
}

export const DARK_TEXT = 'rgba(28,26,23,0.8)';

/** Dark text on light colours, white on dark ones. */
export function textOn(hex: string): string {
	const lin = (c: number) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
	const [r, g, b] = unit(hex).map(lin) as [number, number, number];
	return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.45 ? DARK_TEXT : '#ffffff';
}

export interface ColourForm {
	name: string;
	hex: string;
	role: string;
	share: string;
	cmyk: string;
	pantone: string;
}

/** The colour's data when the form may be saved, else null. */
export function colourData(form: ColourForm): Record<string, unknown> | null {
	if (!form.name.trim() || !HEX.test(form.hex.trim())) return null;
	const shareText = form.share.trim().replace(',', '.');
	const share = shareText === '' ? null : Number(shareText);
	if (share !== null && (!Number.isFinite(share) || share < 0 || share > 100)) return null;
	return {
		name: form.name.trim(),
		hex: form.hex.trim().toUpperCase(),
		role: form.role.trim(),
		share,
		cmyk: form.cmyk.trim(),
		pantone: form.pantone.trim()
	};
}

// Typography.

export const LEVELS = ['h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'body', 'small'] as const;
export type Level = (typeof LEVELS)[number];

export interface Face {
	item: BlockItem;
	family: string;
	role: string;
	weights: string;
	usage: string;
	source: string;
}

export interface Style {
	item: BlockItem;
	level: Level;
	family: string;
	size: number;
	lineHeight: number;
	weight: number;
	tracking: number;
	uppercase: boolean;
}

export const isStyleItem = (item: BlockItem): boolean => item.data.kind === 'style';

export function readFace(item: BlockItem): Face {
	const d = item.data;
	return {
		item,
		family: str(d.family),
		role: str(d.role),
		weights: str(d.weights),
		usage: str(d.usage),
		source: str(d.source)
	};
}

/** A style, or null for a level outside the eight. */
export function readStyle(item: BlockItem): Style | null {
	const d = item.data;
	if (!LEVELS.includes(d.level as Level)) return null;
	return {
		item,
		level: d.level as Level,
		family: str(d.family),
		size: num(d.size) ?? 16,
		lineHeight: num(d.lineHeight) ?? 1.5,
		weight: num(d.weight) ?? 400,
		tracking: num(d.tracking) ?? 0,
		uppercase: d.transform === 'uppercase'
	};
}

/** The styles in level order (one per level: the first found). */
export function scaleOf(items: readonly BlockItem[]): Style[] {
	const styles = items
		.filter(isStyleItem)
		.map(readStyle)
		.filter((s): s is Style => s !== null);
	return LEVELS.map((l) => styles.find((s) => s.level === l)).filter((s): s is Style => !!s);
}

export const SANS = "'Geist Variable', ui-sans-serif, system-ui, sans-serif";

/** The family as a CSS value: in double quotes, without quotes or backslashes inside, then the fallback. */
export const fontFamily = (family: string): string => `"${family.replace(/["\\]/g, '')}", ${SANS}`;

export interface StyleCss {
	'font-family': string;
	'font-size': string;
	'line-height': string;
	'font-weight': string;
	'letter-spacing': string;
	'text-transform': string | undefined;
}

/** The CSS properties of a style, one by one (never joined into style text). */
export function styleCss(style: Omit<Style, 'item' | 'level'>): StyleCss {
	return {
		'font-family': fontFamily(style.family),
		'font-size': `${style.size}px`,
		'line-height': String(style.lineHeight),
		'font-weight': String(style.weight),
		'letter-spacing': `${style.tracking / 100}em`,
		'text-transform': style.uppercase ? 'uppercase' : undefined
	};
}

/** Decimals written with a comma. */
export const comma = (value: number): string => String(value).replace('.', ',');

/** A decimal typed with a point or a comma; null when it is not a number. */
export function readDecimal(text: string): number | null {
	const t = text.trim().replace(',', '.');
	if (t === '' || !/^-?\d*\.?\d+$/.test(t)) return null;
	return Number(t);
}

type Defaults = {
	size: number;
	lineHeight: number;
	weight: number;
	tracking: number;
	uppercase?: boolean;
	heading: boolean;
};

export const DEFAULT_SCALE: Record<Level, Defaults> = {
	h1: { size: 48, lineHeight: 1.1, weight: 600, tracking: -2, heading: true },
	h2: { size: 38, lineHeight: 1.15, weight: 600, tracking: -1.5, heading: true },
	h3: { size: 30, lineHeight: 1.2, weight: 600, tracking: -1, heading: true },
	h4: { size: 24, lineHeight: 1.25, weight: 600, tracking: -0.5, heading: true },
	h5: { size: 20, lineHeight: 1.3, weight: 600, tracking: 0, heading: false },
	h6: { size: 13, lineHeight: 1.4, weight: 600, tracking: 6, uppercase: true, heading: false },
	body: { size: 16, lineHeight: 1.6, weight: 400, tracking: 0, heading: false },
	small: { size: 13, lineHeight: 1.5, weight: 400, tracking: 0, heading: false }
};

/** The heading and body families for a proposed scale. */
export function scaleFamilies(faces: readonly Face[]): { heading: string; body: string } {
	const named = faces.filter((f) => f.family.trim());
	const heading =
		named.find((f) => /titol|head|display/i.test(f.role))?.family ?? named[0]?.family ?? 'Geist';
	const body =
		named.find((f) => /test|body|text/i.test(f.role))?.family ??
		named[named.length - 1]?.family ??
		heading;
	return { heading, body };
}

/** The data of every missing level, in level order. */
export function proposedLevels(
	faces: readonly Face[],
	existing: readonly Style[]
): Record<string, unknown>[] {
	const { heading, body } = scaleFamilies(faces);
	const have = new Set(existing.map((s) => s.level));
	return LEVELS.filter((l) => !have.has(l)).map((level) => {
		const d = DEFAULT_SCALE[level];
		const data: Record<string, unknown> = {
			kind: 'style',
			level,
			family: d.heading ? heading : body,
			size: d.size,
			lineHeight: d.lineHeight,
			weight: d.weight,
			tracking: d.tracking
		};
		if (d.uppercase) data.transform = 'uppercase';
		return data;
	});
}

export interface LevelForm {
	level: Level;
	family: string;
	size: string;
	lineHeight: string;
	weight: string;
	tracking: string;
	uppercase: boolean;
}

/** The style's data when the level form may be saved, else null (ranges as the dialog's fields). */
export function levelData(form: LevelForm): Record<string, unknown> | null {
	const size = readDecimal(form.size);
	const lineHeight = readDecimal(form.lineHeight);
	const weight = readDecimal(form.weight);
	const tracking = form.tracking.trim() === '' ? 0 : readDecimal(form.tracking);
	if (!form.family.trim() || !LEVELS.includes(form.level)) return null;
	if (size === null || size < 8 || size > 200) return null;
	if (lineHeight === null || lineHeight <= 0) return null;
	if (weight === null || weight < 100 || weight > 900 || weight % 100 !== 0) return null;
	if (tracking === null) return null;
	const data: Record<string, unknown> = {
		kind: 'style',
		level: form.level,
		family: form.family.trim(),
		size,
		lineHeight,
		weight,
		tracking
	};
	data.transform = form.uppercase ? 'uppercase' : null;
	return data;
}

/** A typeface source with "https://" in front when it has no http(s) scheme. */
export function withScheme(source: string): string {
	const s = source.trim();
	if (!s) return '';
	return /^https?:\/\//i.test(s) ? s : `https://${s}`;
}

/**
 * The form encoding of a query value: spaces as "+", every other byte that is
 * not an ASCII letter or digit percent-encoded.
 */
export function formValue(text: string): string {
	let out = '';
	for (const byte of new TextEncoder().encode(text)) {
		if (byte === 0x20) out += '+';
		else if (
			(byte >= 0x30 && byte <= 0x39) ||
			(byte >= 0x41 && byte <= 0x5a) ||
			(byte >= 0x61 && byte <= 0x7a)
		)
			out += String.fromCharCode(byte);
		else out += `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
	}
	return out;
}

/** The stylesheet address of a family at the web-font service's CSS endpoint. */
export const fontStylesheet = (endpoint: string, family: string): string =>
	`${endpoint}?family=${formValue(family)}:wght@300;400;500;600;700&display=swap`;

/** Whether a typeface comes from the public web-font service (its specimen or CSS host). */
export function fromFontService(source: string, hosts: readonly string[]): boolean {
	try {
		const host = new URL(withScheme(source)).host.toLowerCase();
		return hosts.some((h) => h && host === h.toLowerCase());
	} catch {
		return false;
	}
}
