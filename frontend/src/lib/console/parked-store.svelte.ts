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
	// What `set` changed while the newest load was out: that load's answer was
	// read before those changes reached the server, so they are kept over it.
	private changedMeanwhile: Map<string, boolean> | null = null;

	constructor(private readonly api: ParkApi) {}

	/** The first call (or a forced one) asks the server; later calls share that answer. */
	load(force = false): Promise<void> {
		if (this.loading && !force) return this.loading;
		const changed = new Map<string, boolean>();
		this.changedMeanwhile = changed;
		this.loading = (async () => {
			try {
				const refs = await this.api.waitingParked();
				// A newer load answers for itself.
				if (this.changedMeanwhile !== changed) return;
				this.replace(refs.filter((r): r is string => typeof r === 'string'));
				for (const [ref, parked] of changed) this.mark(ref, parked);
			} catch {
				// Unknown: every control shows the entry as not parked.
			} finally {
				if (this.changedMeanwhile === changed) this.changedMeanwhile = null;
			}
		})();
		return this.loading;
	}

	has(ref: string): boolean {
		return this.parked.has(ref);
	}

	/** Changes the entry at once, then tells the server; a failure puts it back and rejects. */
	async set(company: string, ref: string, parked: boolean): Promise<void> {
		const before = this.parked.has(ref);
		const changed = this.changedMeanwhile;
		const recorded = changed?.get(ref);
		this.mark(ref, parked);
		changed?.set(ref, parked);
		try {
			await this.api.park(company, ref, parked);
		} catch (error) {
			this.mark(ref, before);
			if (recorded === undefined) changed?.delete(ref);
			else changed?.set(ref, recorded);
			throw error;
		}
		// A load that began while the server was being told may have been answered first.
		if (this.changedMeanwhile !== changed) this.changedMeanwhile?.set(ref, parked);
	}

	private mark(ref: string, parked: boolean): void {
		if (parked) this.parked.set(ref, true);
		else this.parked.delete(ref);
	}

	private replace(refs: string[]): void {
		this.parked.clear();
		for (const ref of refs) this.parked.set(ref, true);
	}
}
