// What the quotes screens need from outside: the module's requests, the
// catalogue search, the native draft and download commands, the opener and
// the clipboard. The app passes the real ones (app-env.ts); tests pass others.
import type { CatalogApi } from '$lib/agent/catalog/catalog-api';
import type { DraftDeps } from './draft';
import type { QuotesApi } from './quotes-api';

export interface QuotesEnv {
	api: QuotesApi;
	catalog: Pick<CatalogApi, 'search'>;
	draft: DraftDeps;
	/** Saves bytes into Downloads; answers the saved file's path (null outside the app). */
	saveDownload(bytes: Uint8Array, name: string): Promise<string | null>;
	reveal(path: string): Promise<void>;
	copyText(text: string): Promise<void>;
	/** The brand colour the PDF is drawn in, or null. */
	brand(): string | null;
}

export interface Notify {
	success(text: string, action?: { label: string; run: () => void }): void;
	error(text: string): void;
}

/** The message of anything thrown: the core rejects with plain strings. */
export function errorText(error: unknown): string {
	if (typeof error === 'string') return error;
	if (error instanceof Error) return error.message;
	return String(error);
}

/** The brand colour: the root element's "--primary", trimmed; null when empty. */
export function rootBrand(): string | null {
	if (typeof document === 'undefined') return null;
	const value = getComputedStyle(document.documentElement).getPropertyValue('--primary').trim();
	return value || null;
}
