// Which waiting entries the staff parked ("it's the client's move"): one store
// per page, loaded once, then changed only by `set`. Every park control and the
// waiting list read the same store, so two controls for one entry move together.
import { SvelteMap } from 'svelte/reactivity';

export interface ParkApi {
	waitingParked: () => Promise<unknown[]>;
	park: (company: string, ref: string, parked: boolean) => Promise<void>;
}

/** The reference of a waiting entry: a request thread or a block item. */
export const threadRef = (id: string | number): string => `thread:${id}`;
export const itemRef = (id: string | number): string => `item:${id}`;

export class ParkedStore {
	private readonly parked = new SvelteMap<string, true>();
	private loading: Promise<void> | null = null;

	constructor(private readonly api: ParkApi) {}

	/** The first call (or a forced one) asks the server; later calls share that answer. */
	load(force = false): Promise<void> {
		if (this.loading && !force) return this.loading;
		this.loading = (async () => {
			try {
				const refs = await this.api.waitingParked();
				this.replace(refs.filter((r): r is string => typeof r === 'string'));
			} catch {
				// Unknown: every control shows the entry as not parked.
			}
		})();
		return this.loading;
	}

	has(ref: string): boolean {
		return this.parked.has(ref);
	}

	/** Changes the entry at once, then tells the server; a failure puts it back and rejects. */
	async set(company: string, ref: string, parked: boolean): Promise<void> {
		const before = [...this.parked.keys()];
		if (parked) this.parked.set(ref, true);
		else this.parked.delete(ref);
		try {
			await this.api.park(company, ref, parked);
		} catch (error) {
			this.replace(before);
			throw error;
		}
	}

	private replace(refs: string[]): void {
		this.parked.clear();
		for (const ref of refs) this.parked.set(ref, true);
	}
}
