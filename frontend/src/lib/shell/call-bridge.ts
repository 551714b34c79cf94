// Installed by the core at document start into the call window when it is
// hosted in a Chromium-family browser (built into a standalone script). That
// page has no ipc:// scheme: commands go out through the binding the core
// added (`__quiloBinding`, one JSON text per call) and answers come back
// through `settle`; channel messages and events arrive through the same
// `__QUILO_IPC__.dispatch` as in the webview. The core checks every binding
// call's frame itself; the script only keeps to the top frame.
import { installBridge } from './bridge';

export const BINDING_NAME = '__quiloBinding';

/** What the core answers for one command. */
export interface BindingAnswer {
	id: number;
	status: number;
	type: string;
	/** JSON text, base64 bytes (application/octet-stream) or the error text. */
	body: string;
}

export interface BindingRequest {
	cmd: string;
	headers: Record<string, string>;
	/** JSON text, or the bytes to send as base64. */
	body?: string;
	bytes?: string;
}

export interface QuiloCall {
	send(request: BindingRequest): Promise<BindingAnswer>;
	settle(answer: BindingAnswer): void;
}

declare global {
	interface Window {
		__QUILO_CALL__?: QuiloCall;
	}
}

type Binding = (message: string) => void;

export function createCallTransport(binding: Binding): QuiloCall {
	const waiting = new Map<number, (answer: BindingAnswer) => void>();
	let next = 1;
	return {
		send(request) {
			const id = next++;
			return new Promise<BindingAnswer>((resolve) => {
				waiting.set(id, resolve);
				binding(JSON.stringify({ id, ...request }));
			});
		},
		settle(answer) {
			const resolve = waiting.get(answer.id);
			if (!resolve) {
				console.warn(`Quilo call bridge: no call ${answer.id} waits for this answer`);
				return;
			}
			waiting.delete(answer.id);
			resolve(answer);
		}
	};
}

export function installCallBridge(target: Window = window): void {
	if (target !== target.top) return;
	const binding = (target as unknown as Record<string, unknown>)[BINDING_NAME];
	if (typeof binding !== 'function' || target.__QUILO_CALL__) return;
	installBridge(target);
	Object.defineProperty(target, '__QUILO_CALL__', {
		value: Object.freeze(createCallTransport((message) => (binding as Binding)(message))),
		writable: false,
		configurable: false,
		enumerable: false
	});
}
