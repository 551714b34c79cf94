// Joins the families' groups one level deep: two families may each add keys to
// one group (the console adds its `blocks` keys beside the blocks screens' own),
// where a plain spread would let the later family drop the earlier one's keys.
type Intersect<U> = (U extends unknown ? (x: U) => void : never) extends (x: infer I) => void
	? I
	: never;

export function mergeGroups<T extends Array<Record<string, object>>>(
	...families: T
): Intersect<T[number]> {
	const out: Record<string, object> = {};
	for (const family of families) {
		for (const [group, keys] of Object.entries(family)) {
			out[group] = group in out ? { ...out[group], ...keys } : keys;
		}
	}
	return out as Intersect<T[number]>;
}
