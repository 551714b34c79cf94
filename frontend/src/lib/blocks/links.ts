// Links: the address rule and how a link is shown.
import type { BlockItem } from './types';

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** The normalised address, '' for an empty one, or null when it is not a web address with a host. */
export function normaliseUrl(typed: string): string | null {
	const value = typed.trim();
	if (value === '') return '';
	const candidate = SCHEME.test(value) ? value : `https://${value}`;
	try {
		const url = new URL(candidate);
		if ((url.protocol === 'http:' || url.protocol === 'https:') && url.hostname) return url.href;
	} catch {
		// Falls through: not an address.
	}
	return null;
}

/** The host without a leading "www.", or the address unchanged when it does not parse. */
export function hostOf(address: string): string {
	try {
		return new URL(address).hostname.replace(/^www\./, '');
	} catch {
		return address;
	}
}

export interface LinkEntry {
	item: BlockItem;
	title: string;
	url: string;
	note: string;
}

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

export const sortedLinks = (items: readonly BlockItem[]): LinkEntry[] =>
	[...items]
		.sort((a, b) => a.position - b.position || a.createdAt - b.createdAt)
		.map((item) => ({
			item,
			title: str(item.data.title),
			url: str(item.data.url),
			note: str(item.data.note)
		}));

export const LIMITS = { title: 140, url: 2000, note: 500 } as const;
