// The marks of the project types: simple single-path glyphs of our own in each
// brand's colour, drawn on a 24-unit square.
import type { ProjectType } from './types';

export interface Glyph {
	d: string;
	color: string;
	/** Drawn as a line rather than filled. */
	line?: boolean;
}

const webflow: Glyph = {
	d: 'M1.5 6h3.2l2.3 8.2L9.6 6h3l-3.3 12H6.1zm9.9 0h3.2l2.3 8.2L19.5 6h3l-3.3 12h-3.2z',
	color: '#146EF5'
};
const tarnwick: Glyph = {
	d: 'M4 3h16a1 1 0 0 1 1 1v16a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1zm3 4v2.5h3.5V17h3V9.5H17V7z',
	color: '#FF6D2F'
};
const astro: Glyph = {
	d: 'M12 2l7 17h-4l-3-7.5L9 19H5zm-2.5 18.5c.8 1 1.6 1.5 2.5 1.5s1.7-.5 2.5-1.5z',
	color: '#FF5D01'
};
const svelte: Glyph = {
	d: 'M16.5 5.5c-2-1.6-5.2-1.8-7.2 0s-1.6 4.6.7 5.6l4.6 1.9c2.3 1 2.7 3.9.7 5.6s-5.2 1.6-7.2 0',
	color: '#FF3E00',
	line: true
};
const shopify: Glyph = {
	d: 'M5 8h14l-1 13H6zm4 0V6.5a3 3 0 0 1 6 0V8',
	color: '#5E8E3E',
	line: true
};
const hono: Glyph = {
	d: 'M12 2c3 4 6 7 6 11a6 6 0 0 1-12 0c0-2 1-4 2-5 0 2 1 3 2 3 0-3 1-6 2-9z',
	color: '#E36002'
};
const vite: Glyph = { d: 'M13 2 4 14h7l-1 8 9-12h-7z', color: '#646CFF' };

/** The main mark and, for some types, a badge in the corner. */
export const TYPE_MARKS: Record<ProjectType, { main: Glyph; badge?: Glyph }> = {
	webflow: { main: webflow },
	tarnwick_webflow: { main: tarnwick, badge: webflow },
	astro: { main: astro },
	tarnwick_astro: { main: tarnwick, badge: astro },
	sveltekit: { main: svelte },
	shopify: { main: shopify },
	hono: { main: hono },
	void: { main: vite, badge: svelte }
};

/** The logo kinds a project accepts, at most 300 KB, kept as a data address. */
export const LOGO_TYPES = ['image/png', 'image/svg+xml', 'image/jpeg', 'image/webp'] as const;
export const LOGO_MAX_BYTES = 307_200;

/** A logo from the project file is drawn only when it is one of those data addresses. */
export const isLogoData = (value: string | null): value is string =>
	value !== null && /^data:image\/(png|svg\+xml|jpeg|webp);base64,[A-Za-z0-9+/=]+$/u.test(value);

/** Checks an uploaded file: the message of a refusal, or null. */
export function logoProblem(type: string, size: number): string | null {
	if (!(LOGO_TYPES as readonly string[]).includes(type)) return 'PNG, JPG, WebP o SVG';
	if (size > LOGO_MAX_BYTES) return 'massimo 300 KB';
	return null;
}

/** A data address for the bytes of an accepted logo. */
export function logoDataUrl(type: string, bytes: Uint8Array): string {
	let binary = '';
	for (let i = 0; i < bytes.length; i += 0x8000)
		binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
	return `data:${type};base64,${btoa(binary)}`;
}
