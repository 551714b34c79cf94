// Injected by the shell at document start into the app's own top-level pages
// (built into a standalone script). The core calls dispatch() to deliver a
// channel message or an event to the callback registered under that number.
import type { IpcCallback, QuiloIpc } from './ipc';

export function createBridge(): QuiloIpc {
	const callbacks = new Map<number, IpcCallback>();
	let next = 1;
	return {
		register(callback) {
			const id = next++;
			callbacks.set(id, callback);
			return id;
		},
		unregister(id) {
			callbacks.delete(id);
		},
		dispatch(id, payload) {
			const callback = callbacks.get(id);
			if (!callback) {
				console.warn(`Quilo bridge: no callback ${id} for a delivered message`);
				return;
			}
			// A throwing callback must not stop the core's queue from draining.
			try {
				callback(payload);
			} catch (error) {
				console.error('Quilo bridge: callback failed', error);
			}
		}
	};
}

export function installBridge(target: Window = window): QuiloIpc {
	if (!target.__QUILO_IPC__) {
		Object.defineProperty(target, '__QUILO_IPC__', {
			value: Object.freeze(createBridge()),
			writable: false,
			configurable: false,
			enumerable: false
		});
	}
	return target.__QUILO_IPC__ as QuiloIpc;
}
