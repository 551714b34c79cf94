// Refilling a form from the server while the staff member may be typing. A field
// takes the server's value when the form still holds what it was last filled
// from (or what is being saved for it); anything else typed stays. A field whose
// last save failed keeps its typed value once.
const same = (a: unknown, b: unknown): boolean =>
	a === b ||
	(typeof a === 'object' &&
		typeof b === 'object' &&
		a !== null &&
		b !== null &&
		JSON.stringify(a) === JSON.stringify(b));

export interface MergeInput<F extends Record<string, unknown>> {
	form: F;
	/** The server values the form was last filled from. */
	base: F;
	fresh: F;
	/** Values being saved (or sent with the last save), by field. */
	saving?: Partial<F>;
	failed?: ReadonlySet<keyof F>;
}

export function mergeForm<F extends Record<string, unknown>>(input: MergeInput<F>): F {
	const out = { ...input.form };
	for (const key of Object.keys(input.fresh) as Array<keyof F>) {
		if (input.failed?.has(key)) continue;
		const untouched =
			same(input.form[key], input.base[key]) ||
			(input.saving !== undefined &&
				key in input.saving &&
				same(input.form[key], input.saving[key]));
		if (untouched) out[key] = input.fresh[key];
	}
	return out;
}

export { same as sameValue };
