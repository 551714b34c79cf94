// How every section of the company page saves one change: show it at once, send
// it, and on failure put the list back and say why.
import { toast } from 'svelte-sonner';
import { texts } from '$lib/texts';
import { actionFailed } from '$lib/frame/failure';
import type { Company } from './records';

export type ApplyChange = (companyId: string, change: (c: Company) => void) => () => void;

export interface SaveDeps {
	apply: ApplyChange;
	onchanged: () => Promise<unknown>;
}

export interface SaveHooks {
	/** Before sending: record the value being saved. */
	begin?: () => void;
	/** After the request settled (either way): forget the value being saved. */
	end?: (ok: boolean) => void;
}

/** Runs one change; answers whether the server took it. */
export async function saveChange(
	deps: SaveDeps,
	companyId: string,
	change: (c: Company) => void,
	request: () => Promise<unknown>,
	hooks: SaveHooks = {}
): Promise<boolean> {
	hooks.begin?.();
	const undo = deps.apply(companyId, change);
	try {
		await request();
	} catch (error) {
		hooks.end?.(false);
		undo();
		actionFailed(error);
		return false;
	}
	toast.success(texts.t.admin.saved);
	try {
		await deps.onchanged();
	} catch {
		// The local change stays; the next refresh brings the server's record.
	}
	hooks.end?.(true);
	return true;
}
