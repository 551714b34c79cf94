// A site's icon as a project logo: the icons its page links, best first, then
// a public favicon service for its host. The page is only parsed, never shown;
// every icon is checked for its type and size before it becomes a data address.
import { appContext } from '$lib/app-context.generated';
import { LOGO_MAX_BYTES, LOGO_TYPES, logoDataUrl } from './type-marks';

export const NO_ICON = 'nessuna icona trovata su quel sito';
const PAGE_CHARS = 300_000;
/** A page longer than this is not read further (announced or arriving). */
const PAGE_MAX_BYTES = 2_000_000;

/** The shell's fetch: `maxBodyBytes` stops reading a longer body and rejects. */
export type IconFetch = (
	url: string,
	init?: { headers?: Record<string, string>; maxBodyBytes?: number }
) => Promise<Response>;

/** The address typed in the field, with "https://" when it has no scheme. */
export const siteAddress = (text: string): string => {
	const trimmed = text.trim();
	return /^https?:\/\//iu.test(trimmed) ? trimmed : `https://${trimmed}`;
};

/**
 * What may be fetched: https addresses, and plain http only on the local
 * test host a test build's own services use.
 */
export function fetchable(url: string, testOrigin: string = appContext.apiUrl): boolean {
	let parsed: URL;
	try {
		parsed = new URL(url);
	} catch {
		return false;
	}
	if (parsed.protocol === 'https:') return true;
	const local = new URL(testOrigin);
	return (
		parsed.protocol === 'http:' &&
		local.protocol === 'http:' &&
		(local.hostname === 'localhost' || local.hostname === '127.0.0.1') &&
		parsed.origin === local.origin
	);
}

const pathOf = (url: string): string => url.split(/[?#]/u)[0]!.toLowerCase();

/** The icons a page links, best first, as absolute addresses. */
export function iconCandidates(html: string, finalUrl: string): string[] {
	const doc = new DOMParser().parseFromString(html.slice(0, PAGE_CHARS), 'text/html');
	const ranked: Array<{ url: string; rank: number; order: number }> = [];
	doc.querySelectorAll('link[rel][href]').forEach((link, order) => {
		const rels = (link.getAttribute('rel') ?? '').toLowerCase().split(/\s+/u);
		const apple =
			rels.includes('apple-touch-icon') || rels.includes('apple-touch-icon-precomposed');
		if (!apple && !rels.includes('icon')) return;
		let url: string;
		try {
			url = new URL(link.getAttribute('href') ?? '', finalUrl).href;
		} catch {
			return;
		}
		const type = (link.getAttribute('type') ?? '').toLowerCase();
		const width = Number.parseInt((link.getAttribute('sizes') ?? '').split(/x/iu)[0] ?? '', 10);
		let rank = Number.isFinite(width) ? width : 0;
		if (apple) rank += 1000;
		if (type.includes('svg') || pathOf(url).endsWith('.svg')) rank += 500;
		if (pathOf(url).endsWith('.ico') || type.includes('icon')) rank -= 2000;
		ranked.push({ url, rank, order });
	});
	return ranked.sort((a, b) => b.rank - a.rank || a.order - b.order).map((c) => c.url);
}

/** The favicon service's address for the site's host, at 128 pixels. */
export const serviceAddress = (site: string, template: string = appContext.faviconServiceUrl) =>
	template.replace('{host}', encodeURIComponent(new URL(site).hostname)).replace('{size}', '128');

const declaredLength = (response: Response): number =>
	Number(response.headers.get('content-length') ?? '0') || 0;

/** An icon answer as a logo data address, or null when it is not one. */
async function iconData(response: Response): Promise<string | null> {
	if (!response.ok || declaredLength(response) > LOGO_MAX_BYTES) return null;
	const bytes = new Uint8Array(await response.arrayBuffer());
	const declared = response.headers.get('content-type');
	const type = (declared || (await new Response(bytes).blob()).type)
		.split(';')[0]!
		.trim()
		.toLowerCase();
	if (!(LOGO_TYPES as readonly string[]).includes(type)) return null;
	if (bytes.length < 1 || bytes.length > LOGO_MAX_BYTES) return null;
	return logoDataUrl(type, bytes);
}

/** The best usable icon of the site as a data address; rejects with NO_ICON. */
export async function findSiteIcon(
	text: string,
	fetch: IconFetch,
	template: string = appContext.faviconServiceUrl,
	testOrigin: string = appContext.apiUrl
): Promise<string> {
	const site = siteAddress(text);
	let candidates: string[] = [];
	try {
		if (fetchable(site, testOrigin)) {
			const page = await fetch(site, {
				headers: { Accept: 'text/html' },
				maxBodyBytes: PAGE_MAX_BYTES
			});
			if (page.ok && declaredLength(page) <= PAGE_MAX_BYTES)
				candidates = iconCandidates(await page.text(), page.url || site);
		}
	} catch {
		// No page: the favicon service may still know the site.
	}
	try {
		candidates.push(serviceAddress(site, template));
	} catch {
		throw NO_ICON;
	}
	for (const url of candidates) {
		if (!fetchable(url, testOrigin)) continue;
		try {
			const logo = await iconData(await fetch(url, { maxBodyBytes: LOGO_MAX_BYTES }));
			if (logo) return logo;
		} catch {
			// The next candidate.
		}
	}
	throw NO_ICON;
}
