// Seen markers: per block, the newest item time the user has already seen, in
// the webview's local storage so that the dots survive a restart.

export interface SeenStorage {
	/** The stored marker: null when there is none (or storage fails), 0 when it is not a number. */
	read(key: string): number | null;
	write(key: string, value: number): void;
}

export const seenKey = (companyId: string, instance: string, block: string): string =>
	`quilo:seen:${companyId}:${instance}:${block}`;

type Storage = Pick<globalThis.Storage, 'getItem' | 'setItem'>;

export function localSeenStorage(
	companyId: string,
	instance: string,
	storage: () => Storage | undefined = () => globalThis.localStorage
): SeenStorage {
	return {
		read(block) {
			let raw: string | null;
			try {
				raw = storage()?.getItem(seenKey(companyId, instance, block)) ?? null;
			} catch {
				return null;
			}
			if (raw === null) return null;
			const value = Number(raw.trim());
			return raw.trim() !== '' && Number.isFinite(value) ? value : 0;
		},
		write(block, value) {
			try {
				storage()?.setItem(seenKey(companyId, instance, block), String(value));
			} catch {
				// Without storage the dots only last for this page's life.
			}
		}
	};
}
