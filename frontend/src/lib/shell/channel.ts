// A channel the core streams messages into, in the order it sent them. It is
// passed to a command as an argument and travels as "__CHANNEL__:<n>".
import { ipc } from './ipc';

export const CHANNEL_PREFIX = '__CHANNEL__:';

export class Channel<T = unknown> {
	readonly id: number;
	#onmessage: (message: T) => void;
	#closed = false;

	constructor(onmessage?: (message: T) => void) {
		this.#onmessage = onmessage ?? (() => {});
		this.id = ipc().register((payload) => this.#onmessage(payload as T));
	}

	set onmessage(handler: (message: T) => void) {
		this.#onmessage = handler;
	}

	get onmessage(): (message: T) => void {
		return this.#onmessage;
	}

	// Stops delivery; later messages for this channel are dropped by the bridge.
	close(): void {
		if (this.#closed) return;
		this.#closed = true;
		ipc().unregister(this.id);
	}

	toJSON(): string {
		return `${CHANNEL_PREFIX}${this.id}`;
	}
}
