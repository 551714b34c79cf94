// The page's ring socket and live calls, over the shell and the calls API.
import { settings } from '$lib/api/settings';
import { inShell } from '$lib/frame/platform';
import { emitTo } from '$lib/shell';
import { texts } from '$lib/texts';
import { socketUrl } from './calls-api';
import { CALL_LABEL, callWindowExists, openCallWindow, openRecoverWindow } from './call-window';
import { desktopNotifications } from './notifications.svelte';
import { ActiveCalls, IncomingCalls, type SocketLike } from './ring.svelte';
import { callsApi } from './services';
import { CallRecorder } from './call-recorder.svelte';
import { appDataDisk } from './recorder-platform';

export const incomingCalls = new IncomingCalls({
	api: callsApi,
	socket: (ticket) => new WebSocket(socketUrl(settings.apiOrigin, ticket)) as SocketLike,
	openCallWindow,
	notify: (title, body) => void desktopNotifications.send(title, body),
	notifyTitle: (name) => texts.t.calls.incomingNotify(name),
	get ringStop() {
		return inShell()
			? (payload: { callId: string; reason: unknown }) =>
					emitTo(CALL_LABEL, 'call-ring-stop', payload)
			: undefined;
	},
	onEnabled: () => void activeCalls.refresh(),
	dispatch: (name) => void window.dispatchEvent(new Event(name)),
	now: () => Date.now(),
	random: () => Math.random()
});

export const activeCalls: ActiveCalls = new ActiveCalls(() => ({
	api: callsApi,
	enabled: () => incomingCalls.enabled,
	callWindowExists: inShell() ? callWindowExists : undefined,
	manifests: inShell() ? () => CallRecorder.listRecoveryManifests(appDataDisk) : undefined,
	openRecoverWindow: inShell() ? openRecoverWindow : undefined
}));
