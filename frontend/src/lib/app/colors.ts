// The company's colour as the app's theme, and the colours of avatar tiles.

export const DEFAULT_COLOR = '#0067dd';
const BACKGROUND: Rgb = [0xf0, 0xf0, 0xee];
const MIN_CONTRAST = 4.5;

export type Rgb = [number, number, number];

/** "#abc", "abc", "#aabbcc" or "aabbcc" (any case) as channels; null for anything else. */
export function parseHex(text: unknown): Rgb | null {
	if (typeof text !== 'string') return null;
	const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(text.trim());
	if (!m) return null;
	const hex = m[1]!.length === 3 ? [...m[1]!].map((c) => c + c).join('') : m[1]!;
	return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as Rgb;
}

export const toHex = (rgb: Rgb): string =>
	`#${rgb.map((c) => c.toString(16).padStart(2, '0')).join('')}`;

/** WCAG relative luminance. */
export function luminance([r, g, b]: Rgb): number {
	const lin = (c: number) => {
		const s = c / 255;
		return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
	};
	return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function contrast(a: Rgb, b: Rgb): number {
	const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
	return (hi + 0.05) / (lo + 0.05);
}

/**
 * The theme colour for a company colour: the colour darkened in steps of 0.02
 * until it reads on the app's background; the default for anything but "#rrggbb".
 */
export function themeColor(color: string | null | undefined): string {
	const text = color ?? DEFAULT_COLOR;
	if (!/^#[0-9a-f]{6}$/i.test(text)) return DEFAULT_COLOR;
	const rgb = parseHex(text)!;
	// Counted in whole fiftieths so that the factors are exact: 1, 0.98, ... 0.2.
	for (let step = 50; step >= 10; step--) {
		const scaled = rgb.map((c) => Math.round((c * step) / 50)) as Rgb;
		if (contrast(scaled, BACKGROUND) >= MIN_CONTRAST) return toHex(scaled);
	}
	return toHex(rgb.map((c) => Math.round(c * 0.2)) as Rgb);
}

/** The style properties that paint the app in a company's colour. */
export function themeProperties(color: string | null | undefined): Record<string, string> {
	const c = themeColor(color);
	return {
		'--primary': c,
		'--ring': c,
		'--sidebar-primary': c,
		'--sidebar-ring': c,
		'--chart-1': c,
		'--primary-foreground': '#ffffff',
		'--sidebar-primary-foreground': '#ffffff',
		'--brand-soft': `color-mix(in oklab, ${c} 10%, var(--background))`,
		'--brand-soft-foreground': 'var(--foreground)'
	};
}

export function applyCompanyColors(
	color: string | null | undefined,
	root: HTMLElement = document.documentElement
): void {
	for (const [name, value] of Object.entries(themeProperties(color)))
		root.style.setProperty(name, value);
}

/** Background and letter colour of a company's letter tile; null without a usable colour. */
export function tileColors(color: unknown): { background: string; text: string } | null {
	const rgb = parseHex(color);
	if (!rgb) return null;
	return {
		background: toHex(rgb),
		text: luminance(rgb) > 0.5 ? 'rgb(0 0 0 / 0.75)' : '#ffffff'
	};
}
