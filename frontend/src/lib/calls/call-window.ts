// Opens the call window, or hands the request to the one already open; and
// the window that offers a recording left unsaved by a crash.
import { inShell } from '$lib/frame/platform';
import { emitTo, getAllWindows, invoke, webview, windowByLabel } from '$lib/shell';

/** There is at most one call window. */
export const CALL_LABEL = 'call';

export interface CallWindowRequest {
	id: string;
	incoming?: boolean;
	from?: string;
	company?: string;
	mode?: string;
}

export function callPageAddress(request: CallWindowRequest): string {
	const params = new URLSearchParams({ id: request.id });
	if (request.incoming) params.set('incoming', '1');
	if (request.from) params.set('from', request.from);
	if (request.company) params.set('company', request.company);
	params.set('mode', request.mode || 'audio');
	return `/call?${params.toString()}`;
}

export const callWindowExists = async (): Promise<boolean> =>
	(await getAllWindows()).includes(CALL_LABEL);

/**
 * Whether this webview can hold a call itself. Where it cannot (no peer
 * connections), the answered, outgoing or joined call opens in a
 * Chromium-family browser instead; the ringing panel stays here.
 */
export const webviewHoldsCalls = (): boolean => typeof RTCPeerConnection !== 'undefined';

/** Whether a Chromium-family browser is installed to host the call window. */
export async function callBrowserInstalled(): Promise<boolean> {
	const status = await invoke<{ name: string | null }>('browser_status');
	return !!status?.name;
}

/** The call window in the browser; a ringing panel open in the app closes once it is up. */
export const openCallInBrowser = (request: CallWindowRequest): Promise<void> =>
	webview.createWindow({
		label: CALL_LABEL,
		url: callPageAddress({ ...request, incoming: false }),
		browser: true
	});

async function windowTitle(): Promise<string> {
	let profile: { name?: string } | null = null;
	try {
		profile = await invoke<{ name?: string } | null>('app_profile');
	} catch {
		profile = null;
	}
	return profile?.name ? `Quilo (${profile.name})` : 'Quilo';
}

export async function openCallWindow(request: CallWindowRequest): Promise<void> {
	const url = callPageAddress(request);
	if (!inShell()) {
		window.open(url, CALL_LABEL, 'width=960,height=640');
		return;
	}
	const fields = { ...request, mode: request.mode || 'audio' };
	if (await callWindowExists()) {
		await emitTo(CALL_LABEL, 'call-open', fields);
		await windowByLabel(CALL_LABEL).setFocus();
		return;
	}
	const ringing = !!request.incoming;
	if (!ringing && !webviewHoldsCalls()) {
		await openCallInBrowser(request);
		return;
	}
	await webview.createWindow({
		label: CALL_LABEL,
		url,
		title: await windowTitle(),
		width: ringing ? 380 : 980,
		height: ringing ? 240 : 660,
		minWidth: 360,
		minHeight: 220,
		resizable: !ringing,
		alwaysOnTop: ringing,
		center: true,
		focus: true
	});
}

/** The recovery window for a recorder manifest; nothing while a call window is open. */
export async function openRecoverWindow(path: string): Promise<void> {
	if (!inShell() || (await callWindowExists())) return;
	await webview.createWindow({
		label: CALL_LABEL,
		url: `/call?${new URLSearchParams({ recover: path }).toString()}`,
		title: await windowTitle(),
		width: 560,
		height: 560,
		center: true,
		focus: true
	});
}
