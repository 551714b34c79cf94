// The page side of the native bridge: the object the core delivers channel
// messages and events through. Only this folder touches it.

export type IpcCallback = (payload: unknown) => void;

export interface QuiloIpc {
	register(callback: IpcCallback): number;
	unregister(id: number): void;
	dispatch(id: number, payload: unknown): void;
}

declare global {
	interface Window {
		__QUILO_IPC__?: QuiloIpc;
	}
}

export function ipc(): QuiloIpc {
	const bridge = globalThis.window?.__QUILO_IPC__;
	if (!bridge) throw new Error('The Quilo shell bridge is not available in this page');
	return bridge;
}
