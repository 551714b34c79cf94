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
	/** Lets the page's own next navigation (a reload) go without the close question. */
	allowUnload(): void;
}

declare global {
	interface Window {
		__QUILO_CALL__?: QuiloCall;
	}
}

type Binding = (message: string) => void;

export function createCallTransport(binding: Binding, allowUnload = () => {}): QuiloCall {
	const waiting = new Map<number, (answer: BindingAnswer) => void>();
	let next = 1;
	return {
		allowUnload,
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
	// The window's close from the window manager or the browser itself: the
	// browser asks first (once the user has used the page), the core keeps
	// the window and hands the page the same close request as a webview
	// window's, and the page decides.
	let unloading = false;
	target.addEventListener('beforeunload', (event) => {
		if (unloading) return;
		event.preventDefault();
		event.returnValue = '';
	});
	Object.defineProperty(target, '__QUILO_CALL__', {
		value: Object.freeze(
			createCallTransport(
				(message) => (binding as Binding)(message),
				() => (unloading = true)
			)
		),
		writable: false,
		configurable: false,
		enumerable: false
	});
}

/** Reloads the page; in the browser's call window without the close question. */
export function reloadPage(target: Window = window): void {
	target.__QUILO_CALL__?.allowUnload();
	target.location.reload();
}
