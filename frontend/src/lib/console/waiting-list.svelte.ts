// The waiting list on the companies overview: loaded each time it is shown,
// parked from with an undo. Parking removes the row at once; a failure puts
// it back. An undo that fails leaves the row out, since the server still holds
// the entry parked, and says so.
import { byAge, waitingRows, type WaitingRow } from './waiting';

export interface WaitingDeps {
	waiting: () => Promise<{ threads: unknown[]; items: unknown[] }>;
	set: (company: string, ref: string, parked: boolean) => Promise<void>;
	/** Shows "parked" with an undo action. */
	parked: (undo: () => void) => void;
	failed: (error: unknown) => void;
}

export class WaitingList {
	rows: WaitingRow[] = $state.raw([]);
	loaded = $state(false);

	constructor(private readonly deps: WaitingDeps) {}

	async load(): Promise<void> {
		try {
			this.rows = waitingRows(await this.deps.waiting());
		} catch {
			this.rows = [];
		}
		this.loaded = true;
	}

	async park(row: WaitingRow): Promise<void> {
		this.rows = this.rows.filter((r) => r.key !== row.key);
		try {
			await this.deps.set(row.company, row.ref, true);
		} catch (error) {
			this.putBack(row);
			this.deps.failed(error);
			return;
		}
		this.deps.parked(() => void this.undo(row));
	}

	async undo(row: WaitingRow): Promise<void> {
		try {
			await this.deps.set(row.company, row.ref, false);
		} catch (error) {
			this.deps.failed(error);
			return;
		}
		this.putBack(row);
	}

	private putBack(row: WaitingRow): void {
		if (this.rows.some((r) => r.key === row.key)) return;
		this.rows = [...this.rows, row].sort(byAge);
	}
}
