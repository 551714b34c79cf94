import { texts } from '$lib/texts';

// The call window's texts come with the frame's, not after its first drawing.
export const load = () => texts.load(['calls']);
