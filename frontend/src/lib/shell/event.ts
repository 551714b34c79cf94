// Events between the core and the windows, and from window to window, through
// the shell's event plug-in. A listener is a bridge callback; the core
// dispatches { event, id, payload } to it.
import { invoke } from './invoke';
import { ipc } from './ipc';

export interface ShellEvent<T> {
	event: string;
	id: number;
	payload: T;
}

export type EventCallback<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => Promise<void>;

export interface ListenOptions {
	// Only events emitted to this window label (and global ones); all events when absent.
	target?: string;
}

export async function listen<T>(
	event: string,
	handler: EventCallback<T>,
	options: ListenOptions = {}
): Promise<UnlistenFn> {
	const bridge = ipc();
	const handlerId = bridge.register((payload) => handler(payload as ShellEvent<T>));
	let eventId: number;
	try {
		eventId = await invoke<number>('plugin:event|listen', {
			event,
			target: options.target ?? null,
			handler: handlerId
		});
	} catch (error) {
		bridge.unregister(handlerId);
		throw error;
	}
	let done = false;
	return async () => {
		if (done) return;
		done = true;
		bridge.unregister(handlerId);
		await invoke('plugin:event|unlisten', { event, eventId });
	};
}

export async function once<T>(
	event: string,
	handler: EventCallback<T>,
	options: ListenOptions = {}
): Promise<UnlistenFn> {
	let unlisten: UnlistenFn | undefined;
	let fired = false;
	unlisten = await listen<T>(
		event,
		(e) => {
			if (fired) return;
			fired = true;
			void unlisten?.();
			handler(e);
		},
		options
	);
	return unlisten;
}

export async function emit(event: string, payload?: unknown): Promise<void> {
	await invoke('plugin:event|emit', { event, payload: payload ?? null });
}

export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
	await invoke('plugin:event|emit_to', { target, event, payload: payload ?? null });
}
