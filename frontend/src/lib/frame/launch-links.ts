// Launch links: sign-in callbacks (from a deep link or the sign-in window) and
// links that open a call.
import { isCallbackUrl } from '$lib/account/sign-in';

const CALL_ID = /^[0-9a-f-]{36}$/;

export interface CallRecord {
	id: string;
	mode?: unknown;
	title?: unknown;
}

export interface LaunchDeps {
	redirectUri: string;
	handleCallback: (url: string) => Promise<unknown>;
	/** Fetches the call and opens its window; absent until the calls screens exist. */
	openCall?: (id: string) => Promise<void>;
}

/** The call id of a call link, or null. */
export function callIdOf(raw: string): string | null {
	let url: URL;
	try {
		url = new URL(raw);
	} catch {
		return null;
	}
	const id = url.searchParams.get('call');
	return id !== null && CALL_ID.test(id) ? id : null;
}

export async function handleLaunchUrl(deps: LaunchDeps, raw: string): Promise<void> {
	if (isCallbackUrl(raw, deps.redirectUri)) {
		await deps.handleCallback(raw);
		return;
	}
	const id = callIdOf(raw);
	if (id === null || !deps.openCall) return;
	try {
		await deps.openCall(id);
	} catch (error) {
		console.warn('Deep link: could not open the call', error);
	}
}

/** Handles the URLs one after another, in list order. */
export async function handleLaunchUrls(
	deps: LaunchDeps,
	urls: readonly string[] | null | undefined
): Promise<void> {
	for (const url of urls ?? []) await handleLaunchUrl(deps, url);
}

/** Whether the webview's own context menu may show for this right-click. */
export function keepsContextMenu(target: EventTarget | null, selectedText: string): boolean {
	if (selectedText.length > 0) return true;
	const el = target instanceof Element ? target : null;
	if (!el) return false;
	return el.closest('input, textarea, [contenteditable=""], [contenteditable="true"]') !== null;
}
