// What the root frame starts for calls: the ring socket and the live-call
// watch (window "main" only), and call links.
import { openCallWindow } from './call-window';
import { activeCalls, incomingCalls } from './live.svelte';
import { callsApi } from './services';

let stops: (() => void)[] = [];

export function startCallWatch(): () => void {
	stops = [incomingCalls.start(), activeCalls.watch()];
	return () => {
		for (const stop of stops) stop();
		stops = [];
	};
}

/** A call link: the call's window, with its title as the company line. */
export async function openCall(id: string): Promise<void> {
	const call = await callsApi.get(id);
	await openCallWindow({ id: call.id, mode: call.mode, company: call.title });
}
